// Oturum içi araç çubuğu: üst şerit, aktarım/pano bildirim kartı ve onay bekleme kartı.
#include "kestrova/goruntuleyici/arac_cubugu.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace kestrova {

namespace {

// Radius 0 is passed so that the bar's background and bottom line get square corners from the same
// fill routine as the buttons.
void dortgen(Yuzey& y, double x, double yy, double w, double h, uint32_t r) {
  yuvarlak_dortgen_doldur(y, x, yy, w, h, r, 0);
}

// Metni sağ kenarı `sag` olacak biçimde çizer; sol kenarını döndürür.
double saga_yasli_ciz(Yuzey& y, const YaziTipi& yazi, float boy, double sag, double orta, const std::string& m,
                      uint32_t r) {
  // The text is measured first because drawing starts from the left edge: with sag 300 and a width
  // of 40 it is drawn at 260, and 260 is returned so the caller can place the next item to its
  // left.
  const double w = metin_genisligi(yazi, boy, m);
  metin_ciz(y, yazi, boy, sag - w, orta, m, r);
  return sag - w;
}

}  // namespace

// Each limit belongs to the worse colour: 59 ms is green, 60 and 149 are amber, 150 is red.
uint32_t gecikme_rengi(int32_t ms) { return ms < 60 ? renk::olumlu : ms < 150 ? renk::uyari : renk::tehlike; }

// This is an exact match on the displayed text, so the string stored in `yol` and this literal
// must change together; any other text is drawn green.
uint32_t yol_rengi(std::string_view yol) { return yol == "Aktarıcı üzerinden" ? renk::ikincil : renk::olumlu; }

namespace {
// A zero total gives 0 instead of dividing by zero, and a count that overshoots the total is
// capped at 1, so the progress bar can't outgrow its track.
double oran(uint64_t biten, uint64_t toplam) {
  return toplam == 0 ? 0.0 : std::min(static_cast<double>(biten) / static_cast<double>(toplam), 1.0);
}
}  // namespace

// The percent sign comes first, as Turkish writes it, and the value is rounded: 2 of 3 gives
// "%67".
std::string yuzde_metni(uint64_t biten, uint64_t toplam) { return fmt::format("%{:.0f}", 100 * oran(biten, toplam)); }

AktarimBasligi aktarim_basligi(const AktarimBildirimi& a) {
  // An empty transfer (0 of 0) counts as finished here, although `oran` gives 0 for it.
  const bool tamam = a.biten >= a.toplam;
  // This must be tested before plain completion, otherwise a finished transfer with an error would
  // get the green title. An error on an unfinished transfer keeps the direction title; the card
  // then shows the error in its bottom line.
  if (tamam && a.hata) return {*a.hata, renk::tehlike, true, true};
  if (tamam) return {"Aktarım tamamlandı", renk::olumlu, true, false};
  return {a.aliniyor ? "↓ Alınıyor" : "↑ Gönderiliyor", renk::yazi, false, false};
}

std::string kalan_sure_eki(uint64_t toplam, uint64_t biten, double hiz) {
  // Written as a negated comparison so that NaN is rejected too; it also keeps zero and negative
  // speeds out of the division below.
  if (!(hiz > 1)) return {};
  // The operands are unsigned, so subtracting when `biten` has passed `toplam` would wrap to a
  // huge remainder.
  const uint64_t kalan_bayt = toplam > biten ? toplam - biten : 0;
  const double r_ = std::floor(static_cast<double>(kalan_bayt) / hiz);
  // Converting a double beyond the range of uint64_t is undefined, so values from 1.8e19, just
  // under 2^64, are saturated instead.
  const uint64_t r = r_ >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(r_);
  // Minutes are rounded up past the whole minute: 59 s stays in seconds, 60 to 119 s show 2 dk,
  // 120 s shows 3 dk.
  if (r >= 60) return fmt::format(" · {} dk kaldı", r / 60 + 1);
  if (r >= 1) return fmt::format(" · {} sn kaldı", r);
  return {};
}

std::string hiz_eki(double hiz) {
  // İlk örnek alınana dek hız bilinmez: "0,0 KB/sn" baytlar akarken yanlış olurdu.
  if (!(hiz > 0)) return {};
  // Same saturation as in `kalan_sure_eki`; an infinite speed also ends up at UINT64_MAX.
  const double h = std::floor(hiz);
  return fmt::format(" · {}/sn", boyut_metni(h >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(h)));
}

// Loads the font that the drawing functions dereference without checking, so a bar built any other
// way must set `yazi_tipi` before it is painted.
AracCubugu arac_cubugu_kur(std::string karsi_metin) {
  AracCubugu c;
  c.yazi_tipi = yazi_tipi_yukle();
  c.karsi_ad = std::move(karsi_metin);
  return c;
}

// Paint this before the notification and approval cards: it empties `dugmeler`, while they append
// to it. The left group is laid out first and the right group second, because the status text gets
// only the gap between them.
void arac_cubugu_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s) {
  const YaziTipi& yazi = *cubuk.yazi_tipi;
  const float b13 = static_cast<float>(13.5 * s), b12 = static_cast<float>(12 * s);
  // The bar is 40 logical pixels high but no taller than the surface; `m` is the vertical centre
  // shared by its texts and buttons.
  const double c = std::min(40 * s, static_cast<double>(H));
  const double m = c / 2;

  // 1. Zemin ve alt çizgi.
  dortgen(yuzey, 0, 0, W, c, renk::zemin);
  // Below scale 1 the line would be thinner than a pixel, so its thickness stops at 1.
  const double b = std::max(s, 1.0);
  dortgen(yuzey, 0, c - b, W, b, renk::kenar);

  // 2. Durum noktası.
  daire_doldur(yuzey, 18 * s, m, 4 * s, renk::olumlu);

  // 3. Sol grup: karşı taraf, numara, yetki, yol, gecikme.
  double x = 30 * s;
  x += metin_ciz(yuzey, yazi, b13, x, m, cubuk.karsi_ad, renk::yazi);
  x += 8 * s;
  x += metin_ciz(yuzey, yazi, b13, x, m, cubuk.karsi_numara, renk::ikincil);
  x += 12 * s;
  if (cubuk.yonetici)
    x += metin_ciz(yuzey, yazi, b12, x, m, "Yönetici yetkisiyle", renk::olumlu);
  else
    x += metin_ciz(yuzey, yazi, b12, x, m, "Kullanıcı yetkisiyle", renk::ikincil);
  if (!cubuk.yol.empty()) {
    x += 12 * s;
    x += metin_ciz(yuzey, yazi, b12, x, m, fmt::format("· {}", cubuk.yol), yol_rengi(cubuk.yol));
  }
  // Zero, the field's default, hides the latency instead of showing "0 ms".
  if (cubuk.gecikme != 0) {
    x += 12 * s;
    x += metin_ciz(yuzey, yazi, b12, x, m, fmt::format("· {} ms", cubuk.gecikme), gecikme_rengi(cubuk.gecikme));
  }
  const double L = x;

  // 4. Sağdan sola metin düğmeleri.
  cubuk.dugmeler.clear();
  double sag = W - 10 * s;
  double en_sol = sag + 8 * s;  // yerleştirilen en soldaki öğenin x'i
  // Places a button to the left of the previous one and moves `sag` and `en_sol` along. At scale 1
  // with sag 1270, a 40 pixel label gives width 64, left edge 1206 and next sag 1198. The
  // clickable area is exactly the painted rectangle.
  const auto metin_dugmesi = [&](const std::string& m_, uint32_t dolgu, uint32_t yazi_rengi, DugmeTuru tur) {
    const double w = metin_genisligi(yazi, b13, m_) + 24 * s;
    const double dx = sag - w, dy = m - 14 * s;
    yuvarlak_dortgen_doldur(yuzey, dx, dy, w, 28 * s, dolgu, 6 * s);
    metin_ciz(yuzey, yazi, b13, dx + 12 * s, m, m_, yazi_rengi);
    cubuk.dugmeler.push_back(Dugme{tur, 0, dx, dy, w, 28 * s});
    en_sol = dx;
    sag = dx - 8 * s;
  };
  metin_dugmesi("Bitir", renk::tehlike, renk::beyaz, DugmeTuru::Bitir);
  if (!cubuk.yonetici) {
    // Both labels register the same button kind, so a click while permission is pending is still
    // reported as Yetki.
    if (cubuk.yetki_istendi)
      metin_dugmesi("İzin bekleniyor…", renk::kenar, renk::ikincil, DugmeTuru::Yetki);
    else
      metin_dugmesi("Yönetici yetkisi iste", renk::kenar, renk::vurgu, DugmeTuru::Yetki);
  }
  if (cubuk.sas) metin_dugmesi("Ctrl+Alt+Del", renk::kenar, renk::yazi, DugmeTuru::CtrlAltDel);
  if (cubuk.dosya_erisimi) {
    if (cubuk.dosyalar_acik)
      metin_dugmesi("Dosyalar", renk::vurgu, renk::beyaz, DugmeTuru::Dosyalar);
    else
      metin_dugmesi("Dosyalar", renk::kenar, renk::yazi, DugmeTuru::Dosyalar);
  }

  // 5. Ekran seçimi: en büyük numara en sağda.
  if (cubuk.ekran_sayisi >= 2) {
    double ekran_sag = en_sol - 12 * s;
    // The index is a signed int so that the countdown can end at -1; with the field's uint8_t
    // type, `i >= 0` would always hold.
    for (int i = cubuk.ekran_sayisi - 1; i >= 0; --i) {
      const double dx = ekran_sag - 28 * s, dy = m - 14 * s;
      const bool secili = i == cubuk.secili_ekran;
      yuvarlak_dortgen_doldur(yuzey, dx, dy, 28 * s, 28 * s, secili ? renk::vurgu : renk::kenar, 6 * s);
      const std::string numara = fmt::format("{}", i + 1);
      const double tw = metin_genisligi(yazi, b13, numara);
      metin_ciz(yuzey, yazi, b13, dx + (28 * s - tw) / 2, m, numara, secili ? renk::beyaz : renk::yazi);
      // The recorded index starts at 0 while the label starts at 1: the button showing "2" reports
      // 1.
      cubuk.dugmeler.push_back(Dugme{DugmeTuru::Ekran, static_cast<uint8_t>(i), dx, dy, 28 * s, 28 * s});
      en_sol = dx;
      ekran_sag = dx - 4 * s;
    }
    // The label moves `en_sol` too, so the status text stops before it.
    en_sol = saga_yasli_ciz(yuzey, yazi, b12, en_sol - 8 * s, m, "Ekran", renk::ikincil);
  }

  // 6. Durum satırı: sığmıyorsa hiç çizilmez.
  if (cubuk.durum) {
    const double R = en_sol - 8 * s;
    const double w = metin_genisligi(yazi, b12, *cubuk.durum);
    // With L 400 and en_sol 700 at scale 1, the text starts at 412 and must end before 680, so it
    // may be less than 268 wide.
    if (L + 12 * s + w < R - 12 * s)
      metin_ciz(yuzey, yazi, b12, L + 12 * s, m, *cubuk.durum, cubuk.durum_hata ? renk::tehlike : renk::yazi);
  }
}

// The card sits 16 logical pixels from the right and bottom edges: on a 1280x800 surface at scale
// 1, a transfer card starts at (904, 700). The returned rectangle leaves out the one-unit border.
Dikdortgen bildirim_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s, const AracBildirimi& bl) {
  const YaziTipi& yazi = *cubuk.yazi_tipi;
  const float b13 = static_cast<float>(13 * s), b12 = static_cast<float>(12 * s);
  const double e = bl.pano ? 92 * s : 84 * s;
  const double x = W - 376 * s, y = H - e - 16 * s;

  // The border is a larger rectangle filled first; the card body then covers all but its rim.
  yuvarlak_dortgen_doldur(yuzey, x - s, y - s, 360 * s + 2 * s, e + 2 * s, renk::kenar, 10 * s);
  yuvarlak_dortgen_doldur(yuzey, x, y, 360 * s, e, renk::zemin, 10 * s);
  metin_ciz(yuzey, yazi, b13, x + 360 * s - 20 * s, y + 18 * s, "×", renk::ikincil);
  // Registered before the branches below, so all card kinds can be closed. The area is larger than
  // the sign itself.
  cubuk.dugmeler.push_back(Dugme{DugmeTuru::BildirimKapat, 0, x + 334 * s, y + 6 * s, 22 * s, 24 * s});

  if (bl.pano) {
    const PanoTeklifiBildirimi& p = *bl.pano;
    metin_ciz(yuzey, yazi, b13, x + 14 * s, y + 20 * s,
              p.taraf == 0 ? "Bu bilgisayarda kopyalandı" : "Karşı bilgisayarda kopyalandı", renk::yazi);
    metin_ciz(yuzey, yazi, b12, x + 14 * s, y + 42 * s,
              fmt::format("{} öğe · {} · büyük olduğu için onay bekliyor", p.adet, boyut_metni(p.boyut)),
              renk::ikincil);
    const std::string dm = fmt::format("{} aktar", boyut_metni(p.boyut));
    const double w = metin_genisligi(yazi, b13, dm) + 24 * s;
    const double dx = x + 346 * s - w, dy = y + e - 38 * s;
    yuvarlak_dortgen_doldur(yuzey, dx, dy, w, 28 * s, renk::vurgu, 6 * s);
    metin_ciz(yuzey, yazi, b13, dx + 12 * s, dy + 14 * s, dm, renk::beyaz);
    cubuk.dugmeler.push_back(Dugme{DugmeTuru::PanoAktar, 0, dx, dy, w, 28 * s});
    return {x, y, 360 * s, e};
  }

  const AktarimBildirimi& a = bl.aktarim;
  const double p = oran(a.biten, a.toplam);
  const AktarimBasligi baslik = aktarim_basligi(a);
  const bool tamam = baslik.tamam;
  if (baslik.basarisiz) {
    // Başarısız aktarım: neden başlıktır (kapatma işaretine dek sığmazsa sonu kısalır, tamamı alttaki
    // satırda başından kısaltılmış olarak görünür); çubuk kırmızı, yüzde yok.
    const std::string ust = sonu_kisalt(baslik.metin, yazi, 310 * s, b13);
    metin_ciz(yuzey, yazi, b13, x + 14 * s, y + 20 * s, ust, baslik.renk);
    yuvarlak_dortgen_doldur(yuzey, x + 14 * s, y + 36 * s, 332 * s, 6 * s, renk::tehlike, 3 * s);
    // If the title was shortened, this line shows the end of the same message, so the two lines
    // cover both ends of it.
    const std::string alt = ust == baslik.metin ? fmt::format("Aktarılamadı · {}", boyut_metni(a.toplam))
                                                : basi_kisalt(baslik.metin, yazi, 332 * s, b12);
    metin_ciz(yuzey, yazi, b12, x + 14 * s, y + 62 * s, alt, ust == baslik.metin ? renk::ikincil : renk::tehlike);
    return {x, y, 360 * s, e};
  }
  const double baslik_w = metin_ciz(yuzey, yazi, b13, x + 14 * s, y + 20 * s, baslik.metin, baslik.renk);
  const std::string yuzde = yuzde_metni(a.biten, a.toplam);
  const double yuzde_sol = saga_yasli_ciz(yuzey, yazi, b13, x + 326 * s, y + 20 * s, yuzde, renk::yazi);
  const double yuzde_w = x + 326 * s - yuzde_sol;
  if (!tamam && !a.ad.empty()) {
    // With a title 80 wide and a percentage 30 wide at scale 1, the name gets 182: it runs from
    // 104 to 286, and the percentage starts at 296.
    const std::string ad = basi_kisalt(a.ad, yazi, 332 * s - baslik_w - yuzde_w - 40 * s, b12);
    metin_ciz(yuzey, yazi, b12, x + 14 * s + baslik_w + 10 * s, y + 20 * s, ad, renk::ikincil);
  }
  yuvarlak_dortgen_doldur(yuzey, x + 14 * s, y + 36 * s, 332 * s, 6 * s, renk::kenar, 3 * s);
  // Once anything has arrived, the fill is at least as wide as it is high: 1% would be 3.32 wide
  // but is drawn as 6.
  if (p > 0)
    yuvarlak_dortgen_doldur(yuzey, x + 14 * s, y + 36 * s, std::max(p * 332 * s, 6 * s), 6 * s,
                            tamam ? renk::olumlu : renk::vurgu, 3 * s);
  // Finished transfers with an error have already returned above, so this is an error on one still
  // unfinished.
  if (a.hata) {
    metin_ciz(yuzey, yazi, b12, x + 14 * s, y + 62 * s, basi_kisalt(*a.hata, yazi, 332 * s, b12), renk::tehlike);
  } else if (tamam) {
    metin_ciz(yuzey, yazi, b12, x + 14 * s, y + 62 * s, boyut_metni(a.toplam), renk::ikincil);
  } else {
    metin_ciz(yuzey, yazi, b12, x + 14 * s, y + 62 * s,
              fmt::format("{} / {}{}{}", boyut_metni(a.biten), boyut_metni(a.toplam), hiz_eki(a.hiz),
                          kalan_sure_eki(a.toplam, a.biten, a.hiz)),
              renk::ikincil);
  }
  return {x, y, 360 * s, e};
}

void onay_paneli_ciz(AracCubugu& cubuk, Yuzey& yuzey, uint32_t W, uint32_t H, double s, uint32_t kalan_sn,
                     int64_t sistem_ms) {
  const YaziTipi& yazi = *cubuk.yazi_tipi;
  // The card narrows to leave 16 logical pixels on each side: at scale 1 a 400 pixel window gives
  // 368, and from 472 it is the full 440.
  const double u = std::min(440 * s, W - 32 * s), yk = 176 * s;
  const double x = (W - u) / 2, y = (H - yk) / 2;
  yuvarlak_dortgen_doldur(yuzey, x - s, y - s, u + 2 * s, yk + 2 * s, renk::kenar, 14 * s);
  yuvarlak_dortgen_doldur(yuzey, x, y, u, yk, renk::zemin, 14 * s);

  // The lit dot moves every 400 ms: 1000 ms gives step 2, the third dot, and 1200 ms returns to
  // the first. Negative times become 0, since a negative remainder would match no dot.
  const int64_t t = sistem_ms > 0 ? sistem_ms / 400 : 0;
  const int yanan = static_cast<int>(t % 3);
  for (int i = 0; i < 3; ++i)
    daire_doldur(yuzey, x + (29 + 14 * i) * s, y + 34 * s, 4 * s, i == yanan ? renk::vurgu : renk::kenar);

  metin_ciz(yuzey, yazi, static_cast<float>(17 * s), x + 24 * s, y + 66 * s, "Karşı tarafın onayı bekleniyor",
            renk::yazi);
  metin_ciz(yuzey, yazi, static_cast<float>(13 * s), x + 24 * s, y + 92 * s,
            "Bilgisayardaki kullanıcı bağlantıya izin vermeli", renk::ikincil);
  metin_ciz(yuzey, yazi, static_cast<float>(12.5 * s), x + 24 * s, y + 140 * s,
            fmt::format("{} sn içinde yanıt gelmezse bağlantı düşer", kalan_sn), renk::ikincil);

  const float b14 = static_cast<float>(14 * s);
  const double w = metin_genisligi(yazi, b14, "İptal") + 32 * s;
  // Positioned from the card's right edge, so a longer label grows to the left.
  const double dx = x + u - 20 * s - w, dy = y + 124 * s;
  yuvarlak_dortgen_doldur(yuzey, dx, dy, w, 34 * s, renk::kenar, 8 * s);
  metin_ciz(yuzey, yazi, b14, dx + 16 * s, dy + 17 * s, "İptal", renk::yazi);
  cubuk.dugmeler.push_back(Dugme{DugmeTuru::Iptal, 0, dx, dy, w, 34 * s});
}

DugmeBulgusu dugme_bul(const AracCubugu& cubuk, double x, double y) {
  // Buttons are tried in paint order and the first hit wins. Edges count as inside, and a miss
  // returns the default, Yok.
  for (const Dugme& d : cubuk.dugmeler)
    if (x >= d.x && x <= d.x + d.w && y >= d.y && y <= d.y + d.h) return {d.tur, d.sira};
  return {};
}

}  // namespace kestrova
