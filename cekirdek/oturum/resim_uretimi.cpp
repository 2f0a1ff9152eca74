// Host iş parçacığı: ekranı yakalar, her yeni resmi bir H.264 karesine ya da bir karo
// güncellemesine çevirir, numaralar, hız durumuna kaydeder ve çerçeve göndericisine verir.
//
// İki kip vardır ve bit hızına göre aralarında geçilir: tavan 5 s boyunca en az 1500 kbit/s
// kalırsa karolara, karo kipinde 1 s boyunca en çok 799 kbit/s kalırsa H.264'e. Hız durumunun
// kilidi yalnız kısa alan okuma/yazmaları için tutulur; yakalama ve kodlama kilitsiz yapılır.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "cekirdek/goruntu/karo_plan.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/olcekleme.hpp"
#include "cekirdek/oturum/asama_olcumu.hpp"
#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/on_yakalama.hpp"
#include "cekirdek/tel/bellek.hpp"
#include "cekirdek/tel/olcum_izi.hpp"

namespace kestrova {

namespace {

using namespace std::chrono_literals;

constexpr Sure DOLU_PENCERE_YOKLAMASI = 5ms;
constexpr Sure KAROYA_GECIS = 5s;
constexpr Sure H264E_GECIS = 1s;
constexpr std::uint32_t KARO_ESIGI = 1500;     // bu tavandan itibaren karolara geçilir
constexpr std::uint32_t H264_ESIGI = 799;      // bu tavan ve altında H.264'e dönülür
constexpr std::uint32_t TAZELEME_ESIGI = 400;  // durgun resim tazelemesinin en küçük tavanı
constexpr std::uint8_t TAZELEME_KARE_HIZI = 10;
// Ön yakalama kodlamanın tahmini bitişinden yakalamanın tahmini süresi ve bu pay kadar önce başlar.
constexpr Sure ON_YAKALAMA_PAYI = 1ms;

TekduzeAn simdi(const UretimOrtami& o) { return o.simdi ? o.simdi() : std::chrono::steady_clock::now(); }

// Pencere dolu: görüntüleyicinin bir sonraki yanıtına dek, en çok yoklama aralığı kadar beklenir
// (yanıt gelince pencere açılmış olabilir; 5 ms'lik uykunun kalanı beklenmez).
void yanit_bekle(const UretimOrtami& o) {
  if (o.uyu) {
    o.uyu(DOLU_PENCERE_YOKLAMASI);
    return;
  }
  std::unique_lock k(o.video->kilit);
  if (o.video->durum.oturum_bitti) return;
  o.video->yanit_geldi.wait_for(k, DOLU_PENCERE_YOKLAMASI);
}

void uyu(const UretimOrtami& o, Sure s) {
  if (s <= Sure::zero()) return;
  if (o.uyu)
    o.uyu(s);
  else
    std::this_thread::sleep_for(s);
}

std::uint64_t duvar_saati(const UretimOrtami& o) {
  if (o.duvar_saati) return o.duvar_saati();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

// Bir dönemin sayaçları (her iz satırında sıfırlanır).
struct Donem {
  std::uint32_t adet = 0;
  std::uint64_t bayt = 0;
  std::vector<std::uint64_t> anahtarlar;  // yalnız H.264
  std::uint64_t birakilan = 0;            // H.264: bırakılan parçalar; karo: işlenen kayıplar
};

std::string liste_metni(const std::vector<std::uint64_t>& v) {
  return fmt::format("[{}]", fmt::join(v, ", "));
}

// Saniyede en çok bir iz satırı; kilit satır yazılırken tutulur.
class IzSayaci {
 public:
  IzSayaci(const UretimOrtami& o, bool karo) : o_(o), karo_(karo), bas_(simdi(o)) {}

  void belki_yaz(Donem& d) {
    if (!o_.iz) return;
    const TekduzeAn an = simdi(o_);
    if (an - bas_ < 1s) return;
    {
      std::lock_guard k(o_.video->kilit);
      const OturumVideoDurumu& v = o_.video->durum;
      const std::string hedef = hedef_metni(hedef_sec(v.denetleyici.tavan));
      std::string satir;
      if (karo_)
        satir = fmt::format("[iz-karo] hedef {} rtt {} yolda {} | {} güncelleme {} kbit kayıp {}", hedef,
                            sure_metni(v.rtt), v.yoldakiler.size(), d.adet, d.bayt / 125, d.birakilan);
      else
        satir = fmt::format("[iz] hedef {} rtt {} yolda {} | {} kare {} kbit anahtar {} iptal {}", hedef,
                            sure_metni(v.rtt), v.yoldakiler.size(), d.adet, d.bayt / 125,
                            liste_metni(d.anahtarlar), d.birakilan);
      satir_yaz(o_.iz_yazici, satir);
    }
    d = Donem{};
    bas_ = an;
  }

 private:
  const UretimOrtami& o_;
  bool karo_;
  TekduzeAn bas_;
};

// Her turun başı: bitti mi, gecikenler, pencere, tavan.
struct TurBasi {
  bool bitti = false;
  Pencere pencere = Pencere::Bos;
  std::uint32_t tavan = 0;
  bool anahtar_iste = false;
  std::vector<std::pair<std::uint32_t, bool>> karo_yanitlari;
};

TurBasi tur_basi(UretimOrtami& o, bool karo, Donem& donem) {
  TurBasi t;
  std::lock_guard k(o.video->kilit);
  OturumVideoDurumu& v = o.video->durum;
  if (v.oturum_bitti) {
    t.bitti = true;
    return t;
  }
  for (const GonderimKaydi& g : gecikenleri_birak(v, simdi(o))) {
    if (karo) {
      v.karo_yanitlari.emplace_back(g.sira, false);
    } else {
      ++donem.birakilan;
      v.anahtar_iste = true;
    }
  }
  t.pencere = pencere_durumu(v);
  t.tavan = v.denetleyici.tavan;
  t.anahtar_iste = v.anahtar_iste;
  if (karo) t.karo_yanitlari = std::exchange(v.karo_yanitlari, {});
  return t;
}

// Yakalama: kaynağın kilidi altında bir kare ve ekran sürümü.
struct Yakalanan {
  KareSonucu kare = std::optional<Kare>{};
  std::uint32_t surum = 0;
};

// `iade`: işi biten önceki kare; kaynak belleğini yeniden kullanır (yalnız değişen alanları yazar).
Yakalanan yakala(UretimOrtami& o, std::chrono::milliseconds bekleme, std::optional<Kare>& iade) {
  Yakalanan y;
  std::lock_guard k(*o.yakalayici_kilidi);
  if (iade) o.yakalayici->kare_iade(std::move(*std::exchange(iade, std::nullopt)));
  y.kare = o.yakalayici->kare_al(bekleme);
  y.surum = o.yakalayici->ekran_surumu();
  return y;
}

// Karo döngüsünün yakalaması: yeni resim doğrudan planın karesine yazılır.
struct RenkYakalanan {
  Sonuc<bool> yeni = false;
  std::uint32_t surum = 0;
};

RenkYakalanan renk_yakala(UretimOrtami& o, std::chrono::milliseconds bekleme, RenkKaresi& hedef) {
  RenkYakalanan y;
  std::lock_guard k(*o.yakalayici_kilidi);
  y.yeni = o.yakalayici->renk_karesi_al(bekleme, hedef);
  y.surum = o.yakalayici->ekran_surumu();
  return y;
}

std::uint32_t ekran_surumu(UretimOrtami& o) {
  std::lock_guard k(*o.yakalayici_kilidi);
  return o.yakalayici->ekran_surumu();
}

void surum_denetle(UretimOrtami& o, std::uint32_t yeni, std::uint32_t& bilinen) {
  if (yeni == bilinen) return;
  bilinen = yeni;
  std::lock_guard k(o.video->kilit);
  o.video->durum.ekran_degisti = true;
}

void kaydet(UretimOrtami& o, std::uint32_t sira, std::uint64_t bayt, bool anahtar) {
  std::lock_guard k(o.video->kilit);
  o.video->durum.yoldakiler.push_back(GonderimKaydi{simdi(o), sira, bayt});
  if (anahtar) o.video->durum.anahtar_iste = false;
}

// Yeni bir döngü (oturum başı, kip değişimi) önceki resmi bilmez: ilk kare bütün ekrandır.
void tam_kare_iste(UretimOrtami& o) {
  std::lock_guard k(*o.yakalayici_kilidi);
  o.yakalayici->tam_kare_iste();
}

void kalanini_uyu(const UretimOrtami& o, TekduzeAn bas, Sure aralik) {
  const Sure gecen = simdi(o) - bas;
  if (gecen < aralik) uyu(o, aralik - gecen);
}

std::uint16_t alt16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFFu); }

// Süre tahmini: son ölçümlere ağırlık veren kayan ortalama.
void tahmin_guncelle(Sure& tahmin, Sure olculen) { tahmin = (3 * tahmin + olculen) / 4; }

std::chrono::milliseconds yukari_ms(Sure s) {
  return std::chrono::ceil<std::chrono::milliseconds>(std::max(s, Sure::zero()));
}

// Kodlanmış, pencerenin açılmasını bekleyen bir kare: numarası ve damgası teslimde verilir.
struct HazirKare {
  KodlanmisKare kod;
  std::uint32_t genislik = 0, yukseklik = 0;
  TekduzeAn bas{};  // yakalamasının başladığı an (kare aralığı buradan ölçülür)
};

}  // namespace

// Pencere doluyken (önceki kare henüz onaylanmadı) sıradaki kare yine yakalanıp kodlanır ve
// onay gelince beklemeden teslim edilir: kodlama, önceki karenin yolda ve görüntüleyicide
// geçirdiği süreyle örtüşür. Bir karenin baytları bir gidiş dönüşün taşıdığından büyük olunca
// (1080p videoda her kare) pencere her kareden sonra doluyordu; yakalama ve kodlama ancak onaydan
// sonra başladığından kare süresi kodlama, yol, çözme ve onayın toplamıydı.
Sonuc<DonguSonucu> h264_kare_dongusu(UretimOrtami& o, std::uint32_t& sayac) {
  Kodlayici kodlayici = kodlayici_kur();
  KareKucultucu kucultucu;
  std::uint32_t surum = ekran_surumu(o);
  std::optional<Kare> son_kare, iade;
  std::optional<HazirKare> hazir;
  TekduzeAn son_yakalama{};
  bool tazelendi = false;
  std::uint64_t son_anahtar_boyu = 0;
  GecisSayaci gecis;
  Donem donem;
  IzSayaci iz(o, false);
  AsamaOlcumu olcum(o.olcum_dosyasi);
  // Kodlama aralığa sığmadığında sıradaki karenin yakalanması kodlamayla örtüşür (on_yakalama.hpp).
  OnYakalayici on(*o.yakalayici_kilidi, o.yakalayici, o.simdi);
  Sure tahmini_kodlama{0}, tahmini_yakalama{0};
  // Kodlama süresinin tahminden ortalama sapması: ön yakalama bu kadar erken başlar. 4K'da
  // kodlamalar birkaç ms oynuyor; yakalama tahmini bitişe göre tam zamanında planlanınca kısa
  // süren kodlamalarda plan başlamadan geri alınıyor, kare kodlamadan sonra döngüde yakalanıyordu.
  Sure kodlama_sapmasi{0};
  tam_kare_iste(o);

  for (;;) {
    iz.belki_yaz(donem);
    olcum.belki_yaz();
    const TurBasi t = tur_basi(o, false, donem);
    if (t.bitti) return DonguSonucu::Bitti;
    const Hedef hedef = hedef_sec(t.tavan);
    const auto aralik = kare_araligi(hedef);
    olcum.tur();
    if (t.pencere == Pencere::Dolu) olcum.pencere_dolu();
    AsamaOlcumu::Sayac kronometre(olcum);

    // Beklerken bir parça bırakıldı: hazır kare kaybolan kareye dayanıyor, yerine anahtar kare
    // kodlanır (numara harcanmamıştı).
    if (hazir && t.anahtar_iste && !hazir->kod.anahtar) {
      hazir.reset();
      olcum.bayatladi();
    }

    if (!hazir) {
      if (o.karo && gecis.guncelle(t.tavan >= KARO_ESIGI, KAROYA_GECIS, simdi(o))) return DonguSonucu::KaroyaGec;

      TekduzeAn bas = simdi(o);
      Yakalanan y;
      // Önceki kare pencereyi beklerken bayatlayan ön yakalama beklemeden tazelenir: sıradaki
      // kodlama yine son yakalanan karedir.
      std::optional<OnYakalanan> onceden = on.taze_al(iade, aralik);
      if (onceden && onceden->kare && onceden->kare->has_value()) {
        // Önceki kodlama sürerken yakalandı: turun başı yakalamanın başıdır.
        tahmin_guncelle(tahmini_yakalama, onceden->sure);
        bas = onceden->bas;
        y.kare = std::move(onceden->kare);
        y.surum = onceden->surum;
      } else {
        if (onceden) {
          if (!onceden->kare) return basarisiz(std::move(onceden->kare).hata());
          surum_denetle(o, onceden->surum, surum);
          bas = simdi(o);
        }
        const Sure islemci = iplik_islemci_suresi();
        y = yakala(o, aralik, iade);
        // Kaynağın beklemesi işlemci harcamaz: işlemci süresi yakalamanın kendisidir.
        if (y.kare && y.kare->has_value()) tahmin_guncelle(tahmini_yakalama, iplik_islemci_suresi() - islemci);
      }
      kronometre.ekle(Asama::Yakalama);
      if (!y.kare) return basarisiz(std::move(y.kare).hata());
      surum_denetle(o, y.surum, surum);

      Sonuc<KodlanmisKare> kod = KodlanmisKare{};
      std::uint32_t genislik = 0, yukseklik = 0;
      if (!y.kare->has_value()) {
        // Durgun ekran: bağlantı boşaldıktan sonra son resmi bir kez tam boyda, yüksek hızla tazele.
        const Sure bekleme = std::max<Sure>(3 * serilestirme_suresi(son_anahtar_boyu, t.tavan), 300ms);
        if (tazelendi || t.tavan < TAZELEME_ESIGI || t.pencere != Pencere::Bos || !son_kare ||
            simdi(o) - son_yakalama < bekleme)
          continue;
        const std::uint32_t kbit = std::min(4 * t.tavan, 2 * std::max(o.ust_hiz, t.tavan));
        kod = kare_kodla(kodlayici, *son_kare, kbit, TAZELEME_KARE_HIZI, true);
        kronometre.ekle(Asama::KodlaCagrisi);
        olcum.tazelendi();
        tazelendi = true;
        genislik = son_kare->genislik;
        yukseklik = son_kare->yukseklik;
      } else {
        iade = std::move(son_kare);
        son_kare = std::move(**y.kare);
        son_yakalama = simdi(o);
        tazelendi = false;
        olcum.yakalandi();
        const Kare* kodlanacak = &*son_kare;
        if (hedef.olcek < 1.0f) {
          // kareyi_olcekle ile aynı sonuç; yalnız değişen yer yeniden küçültülür.
          kodlanacak = &kucultucu.kucult(*son_kare, hedef.olcek);
          kronometre.ekle(Asama::Olcekleme);
        }
        const TekduzeAn kodlama_basi = simdi(o);
        if (const auto d = on_yakalama_gecikmesi(kodlama_basi - bas, aralik, tahmini_kodlama,
                                                 std::min<Sure>(tahmini_yakalama + ON_YAKALAMA_PAYI + kodlama_sapmasi,
                                                                aralik / 2)))
          on.planla(*d, yukari_ms(tahmini_kodlama - *d), std::exchange(iade, std::nullopt));
        kod = kare_kodla(kodlayici, *kodlanacak, t.tavan, hedef.fps, t.anahtar_iste);
        const Sure kodlama = simdi(o) - kodlama_basi;
        tahmin_guncelle(kodlama_sapmasi, kodlama > tahmini_kodlama ? kodlama - tahmini_kodlama : tahmini_kodlama - kodlama);
        tahmin_guncelle(tahmini_kodlama, kodlama);
        genislik = kodlanacak->genislik;
        yukseklik = kodlanacak->yukseklik;
        kronometre.ekle(Asama::KodlaCagrisi);
      }
      olcum.kodlayici(yazilim_sayaclari(kodlayici));
      if (olcum.acik()) olcum.kodlayici_adi(kodlayici_adi(kodlayici));
      if (!kod) return basarisiz(std::move(kod).hata());
      if (kod->veri.empty()) {  // kodlayıcı kareyi atladı: numara harcanmaz
        olcum.atlandi();
        continue;
      }
      if (kod->genislik != 0) {
        genislik = kod->genislik;
        yukseklik = kod->yukseklik;
      }
      hazir = HazirKare{std::move(*kod), genislik, yukseklik, bas};
      // Turun başında dolu olan pencere kodlanırken açılmış olabilir: bir sonraki tur yeniden bakar.
      if (t.pencere == Pencere::Dolu) continue;
    }

    if (t.pencere == Pencere::Dolu) {
      yanit_bekle(o);
      kronometre.ekle(Asama::PencereBekleme);
      continue;
    }

    const std::uint64_t boy = hazir->kod.veri.size();
    const bool anahtar = hazir->kod.anahtar;
    if (anahtar) {
      son_anahtar_boyu = boy;
      donem.anahtarlar.push_back(boy);
    }
    sayac = (sayac + 1) & ~KARO_BITI;
    ++donem.adet;
    const std::uint64_t damga = duvar_saati(o);
    kaydet(o, sayac, boy, anahtar);
    ParcaKaydi p;
    p.veri = std::move(hazir->kod.veri);
    p.baslik = ParcaBasligi{sayac, damga, alt16(hazir->genislik), alt16(hazir->yukseklik), anahtar};
    p.karo = false;
    const TekduzeAn bas = hazir->bas;
    hazir.reset();
    olcum.kodlandi(boy);
    if (!o.teslim(std::move(p))) return DonguSonucu::Bitti;
    kronometre.ekle(Asama::Teslim);
    kalanini_uyu(o, bas, aralik);
    kronometre.ekle(Asama::Bekleme);
    donem.bayt += boy;
  }
}

Sonuc<DonguSonucu> karo_kare_dongusu(UretimOrtami& o, std::uint32_t& sayac) {
  KaroPlani plan;
  std::uint32_t surum = ekran_surumu(o);
  GecisSayaci gecis;
  Donem donem;
  IzSayaci iz(o, true);
  std::atomic<bool> iz_yakalama{false}, iz_islendi{false}, iz_plan{false}, iz_kodlama{false};  // ölçüm izinin ilk adımları
  tam_kare_iste(o);
  {
    // Önceki karo döneminin yanıtları bu planlayıcıya ait değil.
    std::lock_guard k(o.video->kilit);
    o.video->durum.karo_yanitlari.clear();
  }

  for (;;) {
    iz.belki_yaz(donem);
    const TurBasi t = tur_basi(o, true, donem);
    if (t.bitti) return DonguSonucu::Bitti;
    const Hedef hedef = hedef_sec(t.tavan);
    const auto aralik = kare_araligi(hedef);

    if (gecis.guncelle(t.tavan <= H264_ESIGI, H264E_GECIS, simdi(o))) return DonguSonucu::H264eGec;

    for (const auto& [sira, alindi] : t.karo_yanitlari) {
      if (alindi) {
        plan.guncellemeyi_onayla(sira);
      } else {
        ++donem.birakilan;
        plan.guncellemeleri_yeniden_isaretle(sira, simdi(o));
      }
    }
    if (t.pencere == Pencere::Dolu) {
      yanit_bekle(o);
      continue;
    }

    const TekduzeAn bas = simdi(o);
    RenkYakalanan y = renk_yakala(o, aralik, plan.yakalama_hedefi());
    if (!y.yeni) return basarisiz(std::move(y.yeni).hata());
    surum_denetle(o, y.surum, surum);
    if (*y.yeni) {
      olcum_izi_ilk(iz_yakalama, "h.ilk_yakalama");
      plan.yakalanani_isle(simdi(o));
      olcum_izi_ilk(iz_islendi, "h.ilk_kare_islendi");
    }

    const std::uint32_t numara = (sayac + 1) | KARO_BITI;
    auto g = plan.karo_guncellemesi_yap(numara, karo_butcesi(hedef), simdi(o));
    if (!g) return basarisiz(std::move(g).hata());
    if (!g->has_value()) continue;
    olcum_izi_ilk(iz_plan, "h.ilk_plan");
    sayac = numara;
    ++donem.adet;
    Baytlar veri;
    karo_guncellemesi_kodla(**g, veri);
    olcum_izi_ilk(iz_kodlama, "h.ilk_kodlama");
    const std::uint64_t boy = veri.size();
    const std::uint64_t damga = duvar_saati(o);
    kaydet(o, numara, boy, false);
    ParcaKaydi p;
    p.veri = std::move(veri);
    p.baslik = ParcaBasligi{numara, damga, alt16((*g)->genislik), alt16((*g)->yukseklik), false};
    p.karo = true;
    if (!o.teslim(std::move(p))) return DonguSonucu::Bitti;
    kalanini_uyu(o, bas, aralik);
    donem.bayt += boy;
  }
}

Bos resim_uret(UretimOrtami& o) {
  // Karo planının ekran boyundaki tamponları (kare, tuval) oturumdan oturuma yığında kalır: bir
  // sanal makinede yeni bir 8 MB'lık resmin sayfalarını kurmak ~30 ms sürüyor, bağlanmada ilk
  // kareyi işlemek bu yüzden ~100 ms tutuyordu.
  static std::once_flag tut;
  std::call_once(tut, buyuk_tamponlari_tut);
  if (!o.yakalayici || !o.yakalayici_kilidi) {
    // Yakalama kaynağı olmayan host resim göndermez; oturum (istekler, girdi) yine sürer.
    for (;;) {
      {
        std::lock_guard k(o.video->kilit);
        if (o.video->durum.oturum_bitti) return Bos{};
      }
      uyu(o, 50ms);
    }
  }
  UretimSayaclari sayaclar;
  DonguSonucu kip = o.karo ? DonguSonucu::KaroyaGec : DonguSonucu::H264eGec;
  for (;;) {
    auto r = kip == DonguSonucu::KaroyaGec ? karo_kare_dongusu(o, sayaclar.karo) : h264_kare_dongusu(o, sayaclar.h264);
    if (!r) return basarisiz(std::move(r).hata());
    if (*r == DonguSonucu::Bitti) return Bos{};
    if (*r == DonguSonucu::H264eGec) {
      std::lock_guard k(o.video->kilit);
      o.video->durum.anahtar_iste = true;
    }
    kip = *r;
  }
}

}  // namespace kestrova
