/*
 * Keeps the state of the remote file panel, paints it, and turns clicks and wheel movement into
 * state changes. A click performs no file work itself: it returns a PanelEylemi that the caller
 * carries out, and the listing that follows comes back through klasor_listesi_uygula. Painting
 * also prepares hit testing, because panel_tikla and panel_kaydir read the button rectangles, list
 * top and visible row count left by the last panel_ciz. A panel therefore has to be painted before
 * its clicks can be resolved. The date and path helpers at the end work on plain values and accept
 * both slash styles.
 */
#include "kestrova/goruntuleyici/dosya_paneli.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace kestrova {

namespace {

constexpr auto cift_tiklama_suresi = std::chrono::milliseconds(450);

bool ayrac_mi(char32_t c) { return c == U'\\' || c == U'/'; }

// Başından kısaltır, en az `en_az` karakter bırakır.
std::string basi_kisalt_en_az(std::string_view metin, const YaziTipi& yazi, double en_cok, float boy,
                              std::size_t en_az) {
  if (metin_genisligi(yazi, boy, metin) <= en_cok) return std::string(metin);
  const std::u32string k = utf8_coz(metin);
  // bas counts code points rather than bytes, so a multi-byte character is not cut in half. The
  // loop stops once en_az characters remain, so the result can still be wider than en_cok.
  std::size_t bas = 0;
  while (k.size() - bas > en_az && metin_genisligi(yazi, boy, uc_noktali_son(k, bas)) > en_cok) ++bas;
  return uc_noktali_son(k, bas);
}

}  // namespace

std::string paneli_ac(DosyaPaneli& panel) {
  // The old rows stay in place while the new listing is awaited. yukleniyor is cleared by
  // klasor_listesi_uygula, and yol is the last listed folder, so a reopened panel resumes there.
  panel.acik = true;
  panel.yukleniyor = true;
  return panel.yol;
}

void klasor_listesi_uygula(DosyaPaneli& panel, std::string yol, std::vector<DizinGirdisi> girdiler,
                           std::optional<std::string> hata) {
  panel.yukleniyor = false;
  // On failure the path, rows and selection remain those of the last folder that was listed, so
  // they still belong together and "up" starts from a folder that exists in the panel.
  if (hata) {
    panel.hata = std::move(hata);
    return;
  }
  panel.yol = std::move(yol);
  panel.girdiler = std::move(girdiler);
  // The selection and the first row are indices into girdiler, so they mean nothing once the rows
  // are replaced.
  panel.secim.clear();
  panel.ilk_satir = 0;
  panel.hata.reset();
}

void panel_ciz(DosyaPaneli& panel, Yuzey& yuzey, uint32_t W, uint32_t H, double ust, double s, const YaziTipi& yazi) {
  const float b13 = static_cast<float>(13 * s), b12 = static_cast<float>(12 * s);
  const double x = W - 440 * s;
  panel.alan = Dikdortgen{x, ust, 440 * s, H - ust};
  // The rectangles are rebuilt on each paint. Leftovers from an earlier size would be matched
  // first, since panel_tikla takes the first hit.
  panel.panel_dugmeleri.clear();
  yuvarlak_dortgen_doldur(yuzey, x, ust, 440 * s, H - ust, renk::zemin, 0);
  yuvarlak_dortgen_doldur(yuzey, x, ust, std::max(s, 1.0), H - ust, renk::kenar, 0);

  // Başlık.
  metin_ciz(yuzey, yazi, b13, x + 14 * s, ust + 20 * s, "Dosyalar", renk::yazi);
  metin_ciz(yuzey, yazi, b13, W - 22 * s, ust + 20 * s, "×", renk::ikincil);
  panel.panel_dugmeleri.push_back({"kapat", W - 30 * s, ust + 6 * s, 26 * s, 28 * s});

  // Yol çubuğu.
  const double y1 = ust + 40 * s;
  yuvarlak_dortgen_doldur(yuzey, x + 14 * s, y1, 30 * s, 26 * s, renk::kenar, 5 * s);
  metin_ciz(yuzey, yazi, b13, x + 24 * s, y1 + 13 * s, "↑", renk::yazi);
  panel.panel_dugmeleri.push_back({"yukari", x + 14 * s, y1, 30 * s, 26 * s});
  const std::string yol_metni = panel.yol.empty() ? std::string("Bu bilgisayar (sürücüler)") : panel.yol;
  metin_ciz(yuzey, yazi, b12, x + 54 * s, y1 + 13 * s, basi_kisalt_en_az(yol_metni, yazi, 366 * s, b12, 6),
            renk::ikincil);

  // Liste.
  const double satir_boyu = 28 * s;
  panel.liste_ustu = y1 + 36 * s;
  const double bos = std::max(H - panel.liste_ustu - 52 * s, 0.0);
  // With s = 1, H = 600 and ust = 40 the list starts at 116, leaving 600 - 116 - 52 = 432 pixels,
  // or 15 full rows. At least one row is reported even when nothing fits.
  panel.gorunen_satir = std::max<std::size_t>(static_cast<std::size_t>(std::floor(bos / satir_boyu)), 1);

  const double mx = x + 14 * s, my = panel.liste_ustu + 14 * s;
  if (panel.yukleniyor)
    metin_ciz(yuzey, yazi, b12, mx, my, "Yükleniyor…", renk::ikincil);
  else if (panel.hata)
    metin_ciz(yuzey, yazi, b12, mx, my, *panel.hata, renk::tehlike);
  else if (panel.girdiler.empty())
    metin_ciz(yuzey, yazi, b12, mx, my, "Klasör boş", renk::ikincil);

  for (std::size_t j = 0; j < panel.gorunen_satir && panel.ilk_satir + j < panel.girdiler.size(); ++j) {
    const std::size_t g = panel.ilk_satir + j;
    const DizinGirdisi& girdi = panel.girdiler[g];
    const double ry = panel.liste_ustu + satir_boyu * static_cast<double>(j), cy = ry + 14 * s;
    if (panel.secim.count(g)) yuvarlak_dortgen_doldur(yuzey, x + 6 * s, ry, 428 * s, 28 * s, 0x233A6E, 5 * s);
    if (girdi.klasor)
      yuvarlak_dortgen_doldur(yuzey, x + 14 * s, cy - 6 * s, 16 * s, 12 * s, 0xE8B04B, 2 * s);
    else
      yuvarlak_dortgen_doldur(yuzey, x + 16 * s, cy - 8 * s, 12 * s, 16 * s, renk::ikincil, 2 * s);
    const std::string sag_metin = girdi.klasor ? tarih_metni(girdi.zaman)
                                               : boyut_metni(girdi.boyut) + "   " + tarih_metni(girdi.zaman);
    const double sag_w = metin_genisligi(yazi, b12, sag_metin);
    // The right column is measured first and the name gets what is left. With s = 1, W = 1000 and
    // a 120 pixel column, it starts at 866 and the name may take 866 - 560 - 40 - 12 = 254 pixels.
    const double sag_sol = W - 14 * s - sag_w;
    metin_ciz(yuzey, yazi, b12, sag_sol, cy, sag_metin, renk::ikincil);
    const double ad_en_cok = sag_sol - x - 40 * s - 12 * s;
    metin_ciz(yuzey, yazi, b12, x + 40 * s, cy, sonu_kisalt(girdi.ad, yazi, ad_en_cok, b12), renk::yazi);
  }

  // Alt çubuk.
  yuvarlak_dortgen_doldur(yuzey, x, H - 52 * s, 440 * s, std::max(s, 1.0), renk::kenar, 0);
  const double dy = H - 40 * s;
  // Lays a button out leftwards from its right edge sag, registers its click area and returns its
  // left edge. The next button and the status text depend on that edge, because the width changes
  // with the label.
  const auto dugme = [&](const char* kimlik, const std::string& m, double sag, uint32_t dolgu, uint32_t yazi_rengi) {
    const double w = metin_genisligi(yazi, b12, m) + 24 * s;
    yuvarlak_dortgen_doldur(yuzey, sag - w, dy, w, 28 * s, dolgu, 6 * s);
    metin_ciz(yuzey, yazi, b12, sag - w + 12 * s, dy + 14 * s, m, yazi_rengi);
    panel.panel_dugmeleri.push_back({kimlik, sag - w, dy, w, 28 * s});
    return sag - w;
  };
  const std::size_t n = panel.secim.size();
  // The grey variant is registered for clicks too; panel_tikla is what refuses a download with an
  // empty selection.
  const double indir_x = n > 0 ? dugme("indir", fmt::format("İndir ({})", n), W - 14 * s, renk::vurgu, renk::beyaz)
                               : dugme("indir", "İndir", W - 14 * s, renk::kenar, renk::ikincil);
  const double yukle_x =
      dugme("yukle", "Yükle…", indir_x - 8 * s, renk::kenar, panel.yol.empty() ? renk::ikincil : renk::yazi);

  if (panel.durum) {
    const double en_cok = (yukle_x - 8 * s) - (x + 14 * s);
    metin_ciz(yuzey, yazi, b12, x + 14 * s, H - 26 * s, basi_kisalt(*panel.durum, yazi, en_cok, b12), renk::ikincil);
  }
}

PanelEylemi panel_tikla(DosyaPaneli& panel, double px, double py, bool coklu, double s,
                        std::chrono::steady_clock::time_point simdi) {
  for (const PanelDugmesi& d : panel.panel_dugmeleri) {
    if (!(px >= d.x && px <= d.x + d.w && py >= d.y && py <= d.y + d.h)) continue;
    if (d.kimlik == "kapat") {
      panel.acik = false;
      return panel_eylemi::Kapat{};
    }
    if (d.kimlik == "indir") {
      if (panel.secim.empty()) return panel_eylemi::Yok{};
      panel_eylemi::Indir e;
      // The set yields ascending indices, so paths are sent in row order. The bound check skips an
      // index beyond the current rows.
      for (std::size_t i : panel.secim)
        if (i < panel.girdiler.size()) e.yollar.push_back(yol_birlestir(panel.yol, panel.girdiler[i].ad));
      panel.durum = "İndiriliyor…";
      return e;
    }
    if (d.kimlik == "yukle") {
      // An empty path stands for the drive list, which is no folder to upload into.
      if (panel.yol.empty()) return panel_eylemi::Yok{};
      return panel_eylemi::YukleSec{panel.yol};
    }
    if (d.kimlik == "yukari") {
      // panel.yol is not changed here. It moves to the parent only when the listing succeeds.
      panel.yukleniyor = true;
      return panel_eylemi::Git{ust_klasor(panel.yol)};
    }
  }

  // Must come before the division: converting a negative double to an unsigned index is undefined.
  if (py < panel.liste_ustu) return panel_eylemi::Yok{};
  const double satir_boyu = 28 * s;
  const auto ekran_satiri = static_cast<std::size_t>((py - panel.liste_ustu) / satir_boyu);
  if (ekran_satiri >= panel.gorunen_satir) return panel_eylemi::Yok{};
  const std::size_t g = panel.ilk_satir + ekran_satiri;
  if (g >= panel.girdiler.size()) return panel_eylemi::Yok{};

  // Only folders open on a double click. The first click has already selected the row, and
  // clearing son_tiklama makes a third quick click start a new pair.
  if (panel.son_tiklama && panel.son_tiklama->satir == g && simdi - panel.son_tiklama->zaman < cift_tiklama_suresi &&
      panel.girdiler[g].klasor) {
    panel.yukleniyor = true;
    panel.son_tiklama.reset();
    return panel_eylemi::Git{yol_birlestir(panel.yol, panel.girdiler[g].ad)};
  }
  panel.son_tiklama = DosyaPaneli::Tiklama{g, simdi};

  if (coklu) {
    // erase returns 0 when the row was not selected, so this toggles it.
    if (!panel.secim.erase(g)) panel.secim.insert(g);
  } else {
    panel.secim = {g};
  }
  return panel_eylemi::Yok{};
}

void panel_kaydir(DosyaPaneli& panel, double dy) {
  // Each started 40 units scroll three rows: dy = 100 gives 3 steps and 9 rows. The cap keeps the
  // conversion to an integer in range.
  const double adim_ = std::max(std::ceil(std::fabs(dy) / 40.0), 1.0);
  const std::size_t satir = 3 * (adim_ > 1e9 ? std::size_t{1000000000} : static_cast<std::size_t>(adim_));
  if (dy > 0) {
    panel.ilk_satir = panel.ilk_satir > satir ? panel.ilk_satir - satir : 0;
  } else {
    const std::size_t gorunen = std::max<std::size_t>(panel.gorunen_satir, 1);
    // The last page stays full: 40 entries with 15 visible rows stop at row 25.
    const std::size_t en_cok = panel.girdiler.size() > gorunen ? panel.girdiler.size() - gorunen : 0;
    panel.ilk_satir = std::min(panel.ilk_satir + satir, en_cok);
  }
}

std::string tarih_metni(uint64_t saniye) {
  if (saniye == 0) return {};
  // The shift can change the day: 1700000000 is 14 November 22:13 UTC, but day 19676, the 15th,
  // here. The addition saturates instead of wrapping.
  const uint64_t gun_u = (saniye > UINT64_MAX - 10800 ? UINT64_MAX : saniye + 10800) / 86400;
  // Gün sayısından Gregoryen takvime (proleptik; 400 yıllık döngüler).
  const int64_t z = static_cast<int64_t>(gun_u) + 719468;
  const int64_t donem = z / 146097;
  const int64_t dgun = z - donem * 146097;
  // Years start in March here, so the leap day falls at the end. Day 19676 gives dgun 8659, dyil
  // 23, ygun 259 and ap 8, hence 15.11.2023.
  const int64_t dyil = (dgun - dgun / 1460 + dgun / 36524 - dgun / 146096) / 365;
  int64_t yil = dyil + donem * 400;
  const int64_t ygun = dgun - (365 * dyil + dyil / 4 - dyil / 100);
  const int64_t ap = (5 * ygun + 2) / 153;
  const int64_t gun = ygun - (153 * ap + 2) / 5 + 1;
  const int64_t ay = ap < 10 ? ap + 3 : ap - 9;
  // January and February were counted with the previous March-based year.
  if (ay <= 2) ++yil;
  return fmt::format("{:02}.{:02}.{}", gun, ay, yil);
}

std::string yol_birlestir(std::string_view klasor, std::string_view ad) {
  // In the drive list the entry name is itself the path.
  if (klasor.empty()) return std::string(ad);
  // "C:" has no slash to copy the style from, so the colon selects the backslash: "C:" and "a"
  // give "C:\a", while "/home" and "a" give "/home/a".
  const char ayrac = (klasor.find('\\') != std::string_view::npos || klasor.back() == ':') ? '\\' : '/';
  std::string sonuc(klasor);
  if (klasor.back() != '/' && klasor.back() != '\\') sonuc.push_back(ayrac);
  sonuc += ad;
  return sonuc;
}

std::string ust_klasor(std::string_view yol) {
  if (yol.empty()) return {};
  const std::u32string k = utf8_coz(yol);
  if ((k.size() == 2 && k[1] == U':') || (k.size() == 3 && k[1] == U':' && ayrac_mi(k[2]))) return {};
  // Ayraçlar tek baytlık ASCII'dir, UTF-8 çok baytlı dizilerin içinde geçmez: baytlarda aramak doğru
  // ve yolun baytlarını olduğu gibi korur.
  const std::size_t i = yol.find_last_of("\\/");
  if (i == std::string_view::npos) return {};
  // The parent of "/home" is "/", and "/" is its own parent.
  if (i == 0) return "/";
  // "C:\Users" must become "C:\", since a bare "C:" means the current directory of that drive on
  // Windows.
  if (yol[i - 1] == ':') return std::string(yol.substr(0, i)) + "\\";
  return std::string(yol.substr(0, i));
}

}  // namespace kestrova
