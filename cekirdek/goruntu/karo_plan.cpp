#include "cekirdek/goruntu/karo_plan.hpp"

#include <algorithm>

#include "cekirdek/goruntu/kaydirma.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/tel/isciler.hpp"

namespace kestrova {

using Duz = KaroIcerigi::Duz;
using Palet = KaroIcerigi::Palet;
using Kayipsiz = KaroIcerigi::Kayipsiz;
using Jpeg = KaroIcerigi::Jpeg;

uint64_t karo_ozeti(std::span<const uint32_t> p, uint32_t genislik, uint32_t yukseklik, uint32_t sutun,
                    uint32_t satir) {
  static_assert(std::endian::native == std::endian::little, "iki piksel tek 64 bit sözcük olarak okunur");
  const KaroDikdortgeni d = karo_dikdortgeni(sutun, satir, genislik, yukseklik);
  const uint32_t* bas = p.data() + std::size_t{d.y} * genislik + d.x;
  uint64_t h = ozet_baslangici;
  uint32_t r = 0;
  for (; r + 4 <= d.yukseklik; r += 4) {
    uint64_t o[4];
    const uint32_t* s = bas + std::size_t{r} * genislik;
    dort_satir_ozeti(s, s + genislik, s + 2 * std::size_t{genislik}, s + 3 * std::size_t{genislik}, d.genislik, o);
    for (uint64_t v : o) h = v ^ std::rotl(h, 17);
  }
  for (; r < d.yukseklik; ++r) {
    h = satir_ozeti(std::span(bas + std::size_t{r} * genislik, d.genislik)) ^ std::rotl(h, 17);
  }
  return h;
}

std::vector<uint32_t> dikdortgen_karolari(uint32_t tuval_genisligi, std::size_t karo_adedi, uint32_t x, uint32_t y,
                                          uint32_t genislik, uint32_t yukseklik) {
  std::vector<uint32_t> sonuc;
  if (genislik == 0 || yukseklik == 0 || karo_adedi == 0) return sonuc;
  const uint64_t sutunlar = karo_sutun_sayisi(tuval_genisligi);
  const uint64_t ilk_satir = y / karo_kenari, son_satir = (uint64_t{y} + yukseklik - 1) / karo_kenari;
  const uint64_t ilk_sutun = x / karo_kenari, son_sutun = (uint64_t{x} + genislik - 1) / karo_kenari;
  for (uint64_t r = ilk_satir; r <= son_satir; ++r) {
    for (uint64_t c = ilk_sutun; c <= son_sutun && c < sutunlar; ++c) {
      const uint64_t i = r * sutunlar + c;
      if (i >= karo_adedi) return sonuc;
      sonuc.push_back(static_cast<uint32_t>(i));
    }
  }
  return sonuc;
}

KaroPlani::KaroPlani() { tampon_.resize(karo_piksel_sayisi); }

unsigned KaroPlani::isci_sayisi() const {
  return std::max(1u, std::min({isci_siniri_, mantiksal_islemci_sayisi(), 4u}));
}

void KaroPlani::kare_isle(std::span<const uint8_t> bgra, uint32_t genislik, uint32_t yukseklik, PlanZamani simdi) {
  const std::size_t n = std::size_t{genislik} * yukseklik;
  if (bgra.size() < n * 4) return;  // eksik kare: alınmaz
  kare_.resize(n);

  const uint32_t sutunlar = karo_sutun_sayisi(genislik);
  const uint32_t satirlar = karo_satir_sayisi(yukseklik);
  const std::size_t adet = std::size_t{sutunlar} * satirlar;
  const bool boyut_degisti = genislik != tuval_.genislik || yukseklik != tuval_.yukseklik || karolar_.size() != adet;
  if (boyut_degisti) {
    tuval_ = tuval_yap(genislik, yukseklik);
    KaroDurumu ilk;
    ilk.degisim_zamani = simdi;
    ilk.bekleme_zamani = simdi;
    ilk.kirli = true;
    karolar_.assign(adet, ilk);
    bekleyen_kopyalar_.clear();
    gonderilenler_.clear();
  }

  // Dönüştürme ve karo özetleri aynı geçişte: her işçi art arda karo satırlarını (64 piksel satırı)
  // çevirir, sonra o satırların karolarını özetler; bant önbellekteyken iş biter.
  yeni_ozetler_.resize(adet);
  const unsigned isci = isci_sayisi();
  const std::size_t bant = std::max<std::size_t>(1, (satirlar + isci - 1) / isci);
  const std::size_t parca_sayisi = satirlar == 0 ? 0 : (satirlar + bant - 1) / bant;
  paralel_calistir(isci, parca_sayisi, [&](std::size_t parca) {
    const uint32_t ilk = static_cast<uint32_t>(parca * bant);
    const uint32_t son = static_cast<uint32_t>(std::min<std::size_t>(satirlar, (parca + 1) * bant));
    for (uint32_t r = ilk; r < son; ++r) {
      const uint32_t y0 = r * karo_kenari;
      const uint32_t y1 = std::min(yukseklik, y0 + karo_kenari);
      const std::size_t bas = std::size_t{y0} * genislik;
      const std::size_t m = std::size_t{y1 - y0} * genislik;
      bgra_renkleri(bgra.subspan(bas * 4, m * 4), std::span<uint32_t>(kare_.data() + bas, m));
      for (uint32_t c = 0; c < sutunlar; ++c) {
        yeni_ozetler_[std::size_t{r} * sutunlar + c] = karo_ozeti(kare_, genislik, yukseklik, c, r);
      }
    }
  });

  std::size_t degisen = 0;
  for (std::size_t i = 0; i < adet; ++i) {
    if (yeni_ozetler_[i] != karolar_[i].ozet) {
      karolar_[i].ozet = yeni_ozetler_[i];
      karolar_[i].degisim_zamani = simdi;
      ++degisen;
    }
  }
  if (boyut_degisti || degisen < kaydirma_icin_en_az_degisen) return;

  // Bekleyen kopyalar, izleyicinin kabul edeceği sınırı (ızgara hücresi kadar kopya, ızgaranın iki
  // katı alan) aşmaz; aşacak bir kopya bırakılır ve satırları sıradan karolar olarak gider.
  uint64_t alan = 0;
  for (const Kopya& k : bekleyen_kopyalar_) alan += uint64_t{k.genislik} * k.yukseklik;
  const uint64_t alan_siniri = 2 * uint64_t{adet} * karo_piksel_sayisi;

  for (const Kopya& k : kaydirma_bul(tuval_.pikseller, kare_, genislik, yukseklik, isci)) {
    const uint64_t kopya_alani = uint64_t{k.genislik} * k.yukseklik;
    if (bekleyen_kopyalar_.size() >= adet || alan + kopya_alani > alan_siniri) continue;
    bool kirli_kaynak = false;
    for (uint32_t i : dikdortgen_karolari(genislik, adet, k.kaynak_x, k.kaynak_y, k.genislik, k.yukseklik)) {
      kirli_kaynak = kirli_kaynak || karolar_[i].kirli;
    }
    if (!kopya_uygula(tuval_, k)) continue;
    for (uint32_t i : dikdortgen_karolari(genislik, adet, k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) {
      KaroDurumu& t = karolar_[i];
      t.gonderilen_ozet = 0;
      t.gonderim = GonderimTuru::Tam;
      t.kirli = t.kirli || kirli_kaynak;
    }
    alan += kopya_alani;
    bekleyen_kopyalar_.push_back(k);
  }
}

void KaroPlani::hepsini_kirlet(PlanZamani simdi) {
  for (KaroDurumu& t : karolar_) {
    t.kirli = true;
    if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
  }
}

Sonuc<std::optional<KaroGuncelleme>> KaroPlani::karo_guncellemesi_yap(uint32_t numara, uint64_t butce,
                                                                       PlanZamani simdi) {
  if (karolar_.empty()) return std::optional<KaroGuncelleme>{};
  const uint32_t g = tuval_.genislik, y = tuval_.yukseklik;
  const uint32_t sutunlar = karo_sutun_sayisi(g);

  degisenler_.clear();
  tazelenecekler_.clear();
  for (uint32_t i = 0; i < karolar_.size(); ++i) {
    KaroDurumu& t = karolar_[i];
    if (t.kirli) {
      if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
      degisenler_.emplace_back(*t.bekleme_zamani, i);
      continue;
    }
    if (karo_ayni_mi(tuval_, kare_, i % sutunlar, i / sutunlar)) {
      t.gonderim = GonderimTuru::Tam;
      t.gonderilen_ozet = t.ozet;
      t.bekleme_zamani.reset();
    } else if (t.gonderim == GonderimTuru::Tam || t.gonderilen_ozet != t.ozet) {
      if (!t.bekleme_zamani) t.bekleme_zamani = simdi;
      degisenler_.emplace_back(*t.bekleme_zamani, i);
    } else if (t.gonderim == GonderimTuru::Jpeg70 && simdi - t.degisim_zamani >= tazeleme_gecikmesi) {
      tazelenecekler_.emplace_back(t.degisim_zamani, i);
    }
  }
  if (degisenler_.empty() && tazelenecekler_.empty() && bekleyen_kopyalar_.empty()) {
    return std::optional<KaroGuncelleme>{};
  }
  std::sort(degisenler_.begin(), degisenler_.end());
  std::sort(tazelenecekler_.begin(), tazelenecekler_.end());

  auto kur = karo_kodlayici_kur(g, y, std::move(bekleyen_kopyalar_));
  bekleyen_kopyalar_.clear();
  if (!kur) return kur.hata();
  KaroKodlayici kod = std::move(kur).deger();

  GonderilenGuncelleme kayit;
  kayit.numara = numara;
  auto butce_doldu = [&] {
    return kod.karo_sayisi() > 0 && kod.karo_sayisi() * 4 + kod.zstd_boyu() + kod.tahmin_toplami() +
                                            kod.kopya_sayisi() * 12 + 32 >= butce;
  };
  auto karo_gonder = [&](uint32_t i, bool tazeleme) {
    const uint32_t c = i % sutunlar, r = i / sutunlar;
    const KaroDikdortgeni d = karo_dikdortgeni(c, r, g, y);
    for (uint32_t s = 0; s < d.yukseklik; ++s) {
      std::memcpy(tampon_.data() + std::size_t{s} * d.genislik, kare_.data() + std::size_t{d.y + s} * g + d.x,
                  d.genislik * sizeof(uint32_t));
    }
    const std::span<const uint32_t> px(tampon_.data(), std::size_t{d.genislik} * d.yukseklik);
    KaroDurumu& t = karolar_[i];
    const auto sc = static_cast<uint16_t>(c), sr = static_cast<uint16_t>(r);
    if (tazeleme) {
      const uint64_t tahmin = jpeg_kodla(px, d.genislik, d.yukseklik, jpeg_tazeleme_kalitesi).size();
      kod.jpeg_ekle(sc, sr, px, d.genislik, d.yukseklik, jpeg_tazeleme_kalitesi, tahmin);
      t.gonderim = GonderimTuru::Jpeg90;
    } else {
      karo_sinifla(px, d.genislik, d.yukseklik, sinif_);
      switch (sinif_.tur) {
        case KaroSinifi::Tur::Duz:
          kod.duz_ekle(sc, sr, sinif_.renk);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Palet:
          kod.veri_ekle(sc, sr, Palet{sinif_.renk_sayisi, sinif_.bit}, sinif_.veri);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Kayipsiz:
          kod.veri_ekle(sc, sr, Kayipsiz{}, sinif_.veri);
          t.gonderim = GonderimTuru::Tam;
          break;
        case KaroSinifi::Tur::Jpeg:
          kod.jpeg_ekle(sc, sr, px, d.genislik, d.yukseklik, jpeg_degisim_kalitesi, sinif_.tahmin);
          t.gonderim = GonderimTuru::Jpeg70;
          break;
      }
    }
    t.kirli = false;
    t.bekleme_zamani.reset();
    t.gonderilen_ozet = t.ozet;
    kayit.karolar.push_back(i);
  };

  bool doldu = false;
  for (const auto& [zaman, i] : degisenler_) {
    if (butce_doldu()) {
      doldu = true;
      break;
    }
    karo_gonder(i, false);
  }
  if (!doldu) {
    for (const auto& [zaman, i] : tazelenecekler_) {
      if (butce_doldu()) break;
      karo_gonder(i, true);
    }
  }

  KaroGuncelleme guncelleme = kod.bitir();
  // Kendi modelimize uygularız: JPEG şeritleri de çözülür, model izleyicinin kayıplı resmini tutar.
  if (!oz_uygulayici_(tuval_, guncelleme)) hepsini_kirlet(simdi);

  if (gonderilenler_.size() >= gonderilen_kuyruk_siniri) gonderilenler_.pop_front();
  kayit.kopyalar = guncelleme.kopyalar;
  gonderilenler_.push_back(std::move(kayit));
  return std::optional<KaroGuncelleme>{std::move(guncelleme)};
}

void KaroPlani::guncellemeyi_onayla(uint32_t numara) {
  for (GonderilenGuncelleme& k : gonderilenler_) {
    if (k.numara == numara) {
      k.onaylandi = true;
      break;
    }
  }
  while (!gonderilenler_.empty() && gonderilenler_.front().onaylandi) gonderilenler_.pop_front();
}

void KaroPlani::guncellemeleri_yeniden_isaretle(uint32_t numara, PlanZamani simdi) {
  auto bulunan = std::find_if(gonderilenler_.begin(), gonderilenler_.end(),
                              [&](const GonderilenGuncelleme& k) { return k.numara == numara; });
  if (bulunan == gonderilenler_.end()) return;
  const std::size_t adet = karolar_.size();
  const uint32_t g = tuval_.genislik;
  auto isaretle = [&](uint32_t i) {
    if (i >= adet) return;
    karolar_[i].kirli = true;
    if (!karolar_[i].bekleme_zamani) karolar_[i].bekleme_zamani = simdi;
  };
  auto hedefleri_isaretle = [&](const Kopya& k) {
    for (uint32_t i : dikdortgen_karolari(g, adet, k.hedef_x, k.hedef_y, k.genislik, k.yukseklik)) isaretle(i);
  };
  for (uint32_t i : bulunan->karolar) isaretle(i);
  for (auto it = bulunan; it != gonderilenler_.end(); ++it) {
    for (const Kopya& k : it->kopyalar) hedefleri_isaretle(k);
  }
  for (const Kopya& k : bekleyen_kopyalar_) hedefleri_isaretle(k);
  gonderilenler_.erase(bulunan);
  while (!gonderilenler_.empty() && gonderilenler_.front().onaylandi) gonderilenler_.pop_front();
}

}  // namespace kestrova
