// Dosya verisi akışları: kabul edilmiş bir dosyanın gönderilmesi ve gelen bir veri akışının
// alınması (tür baytı 2, çerçeveli başlık {kimlik, konum}, konumdan sonraki baytlar, bütün
// dosyanın SHA-256'sı).
//
// Okuma, yazma ve SHA-256 bloklu havuzdadır ve ağla üst üste biner: gönderen bir sonraki parçayı
// okuyup özetlerken önceki parça akışa verilir (kopyalanmadan); alan bir parçayı yazıp özetlerken
// sonrakini akıştan okur. Küçük bir dosya (tek parça) tek yazmada, bitişiyle birlikte gider; alanda
// yazılması, özetinin denetimi ve yerine konması tek havuz işidir.
#include <fmt/format.h>
#include <gnutls/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cekirdek/oturum/aktarim_ic.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/bloklu.hpp"
#include "cekirdek/tel/cerceve.hpp"

namespace kestrova {

using namespace aktarim_ic;

namespace {

constexpr std::uint8_t DOSYA_AKISI_TURU = 2;
constexpr std::int32_t VERI_ONCELIGI = -5;
constexpr std::size_t OZET_BOYU = 32;
// Yarım dosyasına başka bir yazıcı (kopmuş bir oturumun geç kalan alımı, başka bir süreç)
// yazarken bu kadar aralıkla yeniden denenir; bu kadar sürede bırakılmazsa alım başarısız olur
// (kopmuş bir bağlantının alımı en geç boşta kalma süresinde biter).
constexpr std::chrono::milliseconds MESGUL_ARALIGI{50};
constexpr std::chrono::seconds MESGUL_SINIRI{40};

// Toplu SHA-256: GnuTLS (Nettle) işlemcinin SHA komutlarını kullanır.
class Sha256 {
 public:
  Sha256() { gnutls_hash_init(&h_, GNUTLS_DIG_SHA256); }
  ~Sha256() {
    if (h_) gnutls_hash_deinit(h_, nullptr);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void ekle(const std::uint8_t* p, std::size_t n) {
    if (n) gnutls_hash(h_, p, n);
  }
  Bayt32 bitir() {
    Bayt32 r{};
    gnutls_hash_deinit(h_, r.data());
    h_ = nullptr;
    return r;
  }

 private:
  gnutls_hash_hd_t h_ = nullptr;
};

struct DosyaKapatici {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using Dosya = std::unique_ptr<std::FILE, DosyaKapatici>;

// Bir aktarım görevinin dosyası ve özeti: havuzdaki işlerle paylaşılır (görev bırakılsa da iş
// kendi verisiyle biter). İşler sırayla çalışır: biri bitmeden sonraki başlamaz.
struct AktarimDosyasi {
  Dosya f;
  Sha256 ozet;
  // Alan yanda yarım dosyanın yeri ve dosya işlerinin çalıştırıcısı (gönderen yanda boş).
  KlasordekiDosya yarim;
  DosyaCalistirici calistirici;
};

// Alan yanda yarım dosyanın silinmesi (çalıştırıcıyla: hizmetin hostunda kullanıcının klasöründe
// kullanıcının kimliğiyle).
void yarimi_sil(const AktarimDosyasi& g) {
  if (!g.yarim.klasor) return;
  (void)calistirici_ile(g.calistirici, [&] { (void)klasordeki_dosyayi_sil(g.yarim); });
}

// Yarım dosyaya yazma hatası. Yer kalmadıysa (disk ya da kota doldu) yarım dosya bırakılmaz:
// bitirilemeyen bir yarım dosya alma klasörünü dolu tutup sonraki her aktarımı düşürürdü. Başka
// hatalarda kaldığı yerden sürmek için kalır.
Sonuc<void, std::string> yazma_hatasi(AktarimDosyasi& g, int kod) {
  if (yer_yok_hatasi_mi(kod)) {
    g.f.reset();
    yarimi_sil(g);
  }
  return basarisiz(os_hata_metni(kod));
}

// Tampon en çok bir parça, küçük dosyada dosya kadar (binlerce küçük dosyada büyük ayırma yok).
std::size_t parca_boyu(std::uint64_t kalan) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(kalan, 1, PARCA));
}

// Dosyanın ilk `konum` baytını özete katar (kaldığı yerden süren bir aktarımın eski kısmı); dosya
// daha kısaysa `kisa_metni`.
Sonuc<void, std::string> oneki_ozetle(AktarimDosyasi& g, std::uint64_t konum, std::string_view kisa_metni) {
  std::vector<std::uint8_t> tampon(parca_boyu(konum));
  std::uint64_t okunacak = konum;
  while (okunacak > 0) {
    const std::size_t n = std::fread(tampon.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(okunacak, tampon.size())),
                                     g.f.get());
    if (n == 0) return basarisiz(std::string(kisa_metni));
    g.ozet.ekle(tampon.data(), n);
    okunacak -= n;
  }
  return {};
}

// --- Gönderme ---

// Akışın başı: tür baytı ve çerçeveli başlık.
Baytlar akis_basi(std::uint64_t kimlik, std::uint64_t konum) {
  Baytlar govde;
  akis_basligi_kodla(DosyaAkisBasligi{kimlik, konum}, govde);
  Baytlar bas{DOSYA_AKISI_TURU};
  cerceve_ekle(bas, govde);
  return bas;
}

// Akışa gidecek bir sonraki parça: `on` (varsa akışın başı), dosyanın sıradaki en çok bir parçalık
// baytları ve dosyanın sonuysa özeti. Bloklar; havuzda çağrılır.
struct GidenParca {
  AkisTamponu baytlar;
  std::size_t veri = 0;  // dosya baytı
  bool son = false;      // özet de içinde: akış bununla biter
};
// Tam parçaların tamponları hep aynı kapasitededir (akış başı sığar): akış onları bırakınca
// sonraki parçalara yeniden verilir.
constexpr std::size_t TAM_PARCA_TAMPONU = PARCA + 64 + OZET_BOYU;

Sonuc<GidenParca, std::string> parca_oku(AktarimDosyasi& g, const Baytlar& on, std::uint64_t kalan) {
  GidenParca p;
  const std::size_t istenen = static_cast<std::size_t>(std::min<std::uint64_t>(kalan, PARCA));
  const std::size_t bas = on.size();
  const bool sonuncu = istenen == kalan;
  const std::size_t gerekli = bas + istenen + (sonuncu ? OZET_BOYU : 0);
  p.baytlar = AkisTamponu(istenen == PARCA && gerekli <= TAM_PARCA_TAMPONU ? TAM_PARCA_TAMPONU : gerekli);
  std::copy(on.begin(), on.end(), p.baytlar.data());
  std::size_t okunan = 0;
  while (okunan < istenen) {
    const std::size_t n = std::fread(p.baytlar.data() + bas + okunan, 1, istenen - okunan, g.f.get());
    if (n == 0) break;
    okunan += n;
  }
  // Kısa okuma: dosya teklif edildiği boydan kısaldı. Okunanlar yine gider (alan kalanını ister).
  if (okunan == 0 && istenen > 0) return basarisiz(std::string(aktarim_metni::AKTARIMDA_KUCULDU));
  g.ozet.ekle(p.baytlar.data() + bas, okunan);
  p.veri = okunan;
  if (sonuncu && okunan == istenen) {
    const Bayt32 ozet = g.ozet.bitir();
    std::copy(ozet.begin(), ozet.end(), p.baytlar.data() + bas + okunan);
    p.baytlar.boyutla(bas + okunan + OZET_BOYU);
    p.son = true;
  } else {
    p.baytlar.boyutla(bas + okunan);
  }
  return p;
}

// Kaynak dosya açılır (çalıştırıcıyla), kaldığı yerden süren aktarımda önceki kısmı özetlenir ve
// ilk parça okunur: akış açılmadan önce, tek havuz işinde.
struct KaynakAcilisi {
  std::shared_ptr<AktarimDosyasi> g;
  GidenParca ilk;
};
Sonuc<KaynakAcilisi, std::string> kaynagi_ac(const DosyaCalistirici& c, const fs::path& yol, std::uint64_t konum,
                                             std::uint64_t kalan, Baytlar bas) {
  auto acik = calistirici_ile(c, [&]() -> Sonuc<Dosya, std::string> {
    Dosya f(std::fopen(yol.c_str(), "rbe"));
    if (!f) return basarisiz(os_hata_metni(errno));
    return f;
  });
  if (!acik) return basarisiz(acik.hata());
  if (!*acik) return basarisiz(acik->hata());
  KaynakAcilisi a;
  a.g = std::make_shared<AktarimDosyasi>();
  a.g->f = std::move(**acik);
  if (konum > 0) {
    if (auto r = oneki_ozetle(*a.g, konum, aktarim_metni::KUCULMUS); !r) return basarisiz(r.hata());
  }
  auto p = parca_oku(*a.g, bas, kalan);
  if (!p) return basarisiz(p.hata());
  a.ilk = std::move(*p);
  return a;
}

// Küçük bir dosyanın gönderim iznini beklerken hazırlanması: önden okunup özetlenir ve veri
// akışı açılır; sonuç tek seferlik bir kanalla gönderim görevine geçer. Önden okuma izni
// (bellekteki dosya sayısı) dosya akışa verilene dek tutulur. Havuza ve uç iş parçacığına gidiş
// dönüş (boşta bekleyen iş parçacıklarının uyandırılması) yüklü ya da sanal bir makinede yüzlerce
// mikrosaniye sürebilir: izin altında yapılsa binlerce küçük dosyanın her biri bunu iki izinle
// sırayla beklerdi.
struct OnOkuma {
  explicit OnOkuma(asio::any_io_executor ex) : hazir(std::move(ex), 1) {}
  asio::experimental::concurrent_channel<void(asio::error_code, std::uint8_t)> hazir;
  std::optional<Sonuc<KaynakAcilisi, std::string>> sonuc;
  std::optional<Sonuc<GondermeAkisi>> akis;  // okuma başarılıysa ve bağlantı varsa
  AktarimKilidi::Tutucu izin;
};

template <class F>
Gorev<void> onden_oku(std::shared_ptr<AktarimDurumu> d, std::shared_ptr<OnOkuma> o, F ac) {
  o->izin = co_await d->on_okuma_siniri.kilitle();
  o->sonuc.emplace(co_await bloklu(std::move(ac)));
  if (*o->sonuc && d->baglanti) o->akis.emplace(co_await d->baglanti.tek_yonlu_ac());
  o->hazir.try_send(asio::error_code{}, std::uint8_t{0});
}

}  // namespace

Gorev<void> aktarim_ic::dosya_gonder(std::shared_ptr<AktarimDurumu> d, std::uint64_t kimlik, std::uint64_t konum,
                                     std::shared_ptr<const GonderilenTeklif> gp) {
  const GonderilenTeklif& g = *gp;
  const std::uint64_t boyut = g.boyut;
  const bool kucuk = boyut - std::min(konum, boyut) <= KUCUK_DOSYA;
  std::uint64_t kalan = konum >= boyut ? 0 : boyut - konum;
  Baytlar bas = akis_basi(kimlik, konum);
  const std::uint64_t bas_boyu = bas.size();
  auto ac = [c = calistiriciyi_al(*d), yol = g.yol, konum, kalan, bas = std::move(bas)]() mutable {
    return kaynagi_ac(c, yol, konum, kalan, std::move(bas));
  };
  // Küçük dosya izin beklenirken okunur ve özetlenir; izinler yine geliş sırasıyla alınır.
  std::shared_ptr<OnOkuma> on;
  if (kucuk) {
    on = std::make_shared<OnOkuma>(d->ex);
    asio::co_spawn(d->ex, onden_oku(d, on, std::move(ac)), asio::detached);
  }
  auto izin = co_await d->gonderim_siniri.kilitle();
  auto sayac = g.sayac;
  GondermeAkisi akis;
  auto hata = [&](const std::string& metin) {
    satir(*d, fmt::format("dosya gönderilemedi: {}", metin));
    d->ilerleme->mesaj.yaz(fmt::format("Gönderilemedi: {}", metin));
    // Akış açıldıysa düşürülür: alan erken biten akışa kendi hatasıyla yanıt verir.
    if (akis) akis.sifirla(AKIS_BIRAKMA_KODU);
  };
  std::optional<Sonuc<KaynakAcilisi, std::string>> okunan;
  if (on) {
    (void)co_await on->hazir.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    okunan = std::move(on->sonuc);
  } else {
    okunan.emplace(co_await bloklu(std::move(ac)));
  }
  auto& acilis = *okunan;
  if (!acilis || !d->baglanti) {
    // Akış hiç açılmadı: alan bu dosyayı beklemede bırakmasın diye sonucu ona biz bildiririz.
    const std::string metin = acilis ? std::string("bağlantı yok") : acilis.hata();
    hata(metin);
    d->gonderilenler.ile([&](auto& m) { m.erase(kimlik); });
    sayac->en_az(boyut);
    yukleme_sonucu(*d, g.aktarim, metin);
    OturumMesaji sonuc = OturumMesaji::DosyaSonucu{kimlik, false, metin};
    (void)co_await mesaj_gonder(*d, std::move(sonuc));
    co_return;
  }
  // (g++ 12: koşul işlecinin bir kolunda co_await bozuk kod üretir; ayrı dallarda.)
  std::optional<Sonuc<GondermeAkisi>> acilan;
  if (on && on->akis) {
    acilan = std::move(on->akis);
  } else {
    acilan.emplace(co_await d->baglanti.tek_yonlu_ac());
  }
  auto& yeni = *acilan;
  if (!yeni) {
    hata(yeni.hata().zincir());
    co_return;
  }
  akis = std::move(*yeni);
  akis.oncelik_ver(VERI_ONCELIGI);
  // İlerleme, karşının onayladığı veriyle yürür (kuyruğa konan değil): yavaş bir yolda da hız
  // gerçek kalır.
  akis.onay_izle([sayac, konum, bas_boyu, kalan](std::uint64_t onaylanan) {
    if (onaylanan > bas_boyu) sayac->en_az(konum + std::min(onaylanan - bas_boyu, kalan));
  });
  d->ilerleme->gonderilen_ad.yaz(g.yol.filename().string());
  sayac->en_az(konum);

  auto dosya = acilis->g;
  GidenParca parca = std::move(acilis->ilk);
  while (true) {
    kalan -= parca.veri;
    if (parca.son) {
      auto r = co_await akis.bitirerek_yaz(std::move(parca.baytlar));
      if (!r) {
        hata(r.hata().zincir());
        co_return;
      }
      break;
    }
    if (parca.veri == 0) {
      hata(std::string(aktarim_metni::AKTARIMDA_KUCULDU));
      co_return;
    }
    // Bu parça akışa verilirken sonraki okunup özetlenir.
    auto oku = [dosya, kalan]() { return parca_oku(*dosya, Baytlar{}, kalan); };
    using namespace asio::experimental::awaitable_operators;
    auto yazma = akis.sahipli_yaz(std::move(parca.baytlar));
    auto okuma = bloklu(std::move(oku));
    auto [yazim, sonraki] = co_await (std::move(yazma) && std::move(okuma));
    if (!yazim) {
      hata(yazim.hata().zincir());
      co_return;
    }
    if (!sonraki) {
      hata(sonraki.hata());
      co_return;
    }
    parca = std::move(*sonraki);
  }
  dosya->f.reset();
  // Küçük dosya (tek parça) onaylanmasını beklemez: izni hemen bırakılır, sıradaki dosyalar başlar;
  // bırakılan akış bitmiş olarak yine gider. Kuyrukta bekleyen baytları akış kredisi sınırlar
  // (karşının açık bıraktığı akış sayısı).
  if (kucuk) co_return;
  (void)co_await akis.alinmasini_bekle();
}

// --- Alma ---

namespace {

struct AlimKaydi {
  std::shared_ptr<AktarimDurumu> d;
  std::uint64_t kimlik;
  ~AlimKaydi() {
    std::lock_guard k(d->alim_kilidi);
    d->alinan_teklifler.erase(kimlik);
  }
};

// Yarım dosya kilitlenip `konum`a getirilir: önceki kısmı özetlenir, ötesi kesilir.
struct YarimHazirligi {
  std::shared_ptr<AktarimDosyasi> g;  // boş: başka bir yazıcı tutuyor
};
Sonuc<YarimHazirligi, std::string> yarimi_hazirla(const KlasordekiDosya& yarim, const DosyaCalistirici& c,
                                                  std::uint64_t konum) {
  // Dosya çalıştırıcıyla açılır (yoksa onun kimliğiyle yaratılır); sonrası açık dosyayla.
  auto acilan = calistirici_ile(c, [&] { return yarim_dosyayi_ac(yarim); });
  if (!acilan) return basarisiz(acilan.hata());
  auto& acik = *acilan;
  if (!acik) return basarisiz(acik.hata());
  if (acik->mesgul) return YarimHazirligi{};
  auto g = std::make_shared<AktarimDosyasi>();
  g->f.reset(acik->dosya);
  g->yarim = yarim;
  g->calistirici = c;
  const auto uzunluk = acik_dosya_boyu(g->f.get());
  if (!uzunluk) return basarisiz(os_hata_metni(errno));
  // Yarım dosya teklif kararından beri kısaldıysa (ör. aynı dosyanın başka bir alımı bitirip
  // taşıdı) eksik kısım sıfırla doldurulmaz.
  if (*uzunluk < konum) return basarisiz(std::string(aktarim_metni::YARIM_OKUNAMADI));
  if (*uzunluk > konum) {
    if (const int e = acik_dosyayi_kes(g->f.get(), konum); e != 0) return basarisiz(os_hata_metni(e));
  }
  // Yeni yarım dosya (konum 0) baştan yazılır; öncekinin kalanı özetlenip ardından yazılır.
  if (konum > 0) {
    if (auto r = oneki_ozetle(*g, konum, aktarim_metni::YARIM_OKUNAMADI); !r) return basarisiz(r.hata());
    if (std::fseek(g->f.get(), static_cast<long>(konum), SEEK_SET) != 0) return basarisiz(os_hata_metni(errno));
  }
  return YarimHazirligi{std::move(g)};
}

// Gelen bir parçanın yazılması ve özete katılması. `son` ise dosya diske boşaltılır; özet de
// geldiyse denetlenir ve dosya yerine konur (küçük dosyada bütün iş tek gidiş). Yarım dosya (ve
// yazıcı kilidi) yerine konana dek açık kalır: kilidi bekleyen başka bir alım taşınmakta olan
// dosyaya yazamaz.
struct Bitis {
  // Alma klasörünün yolu ve açık tutamağı, teklif ve yarım dosyanın yeri.
  fs::path klasor;
  KlasorTutamagi kok;
  DosyaTeklifi teklif;
  KlasordekiDosya yarim;
  std::string ad;
  DosyaCalistirici calistirici;
};
Sonuc<void, std::string> yarimi_bitir(AktarimDosyasi& g, const Bitis& b, const Bayt32& gelen) {
  if (g.f && std::fflush(g.f.get()) != 0) return yazma_hatasi(g, errno);
  if (gelen != g.ozet.bitir()) {
    yarimi_sil(g);
    g.f.reset();
    return basarisiz(bozuk_geldi_metni(b.ad));
  }
  auto y = calistirici_ile(b.calistirici, [&] { return yarimi_yerlestir(b.klasor, b.kok, b.teklif, b.yarim); });
  g.f.reset();
  if (!y) return basarisiz(kaydedilemedi_hatasi(b.ad, y.hata()).mesaj);
  if (!*y) return basarisiz(kaydedilemedi_hatasi(b.ad, y->hata()).mesaj);
  return {};
}

Sonuc<void, std::string> parcayi_yaz(AktarimDosyasi& g, const std::uint8_t* p, std::size_t n, bool son,
                                     const Bitis* bitis, const Bayt32* ozet) {
  if (n > 0) {
    if (std::fwrite(p, 1, n, g.f.get()) != n) return yazma_hatasi(g, errno);
    g.ozet.ekle(p, n);
  }
  if (son && g.f && std::fflush(g.f.get()) != 0) return yazma_hatasi(g, errno);
  if (bitis) return yarimi_bitir(g, *bitis, *ozet);
  return {};
}

struct AlimSonucu {
  Sonuc<void, std::string> sonuc;
  std::optional<std::vector<fs::path>> biten;
};

// Yarım dosyayı kilitler; başka bir yazıcı tutuyorsa bırakana dek (sınırlı) bekler.
// (g++ 12: eşyordamlara kısa metin tutan nesneler değerle verilmez, co_await içinde geçici
// çağrılabilir kurulmaz; bkz. oturum_ic.hpp.)
Gorev<Sonuc<std::shared_ptr<AktarimDosyasi>, std::string>> yarimi_bekleyerek_hazirla(const Bitis& bitis,
                                                                                    std::uint64_t konum) {
  const auto son = std::chrono::steady_clock::now() + MESGUL_SINIRI;
  asio::steady_timer zamanlayici(co_await asio::this_coro::executor);
  while (true) {
    auto is = [yarim = bitis.yarim, c = bitis.calistirici, konum]() { return yarimi_hazirla(yarim, c, konum); };
    auto r = co_await bloklu(std::move(is), alma_havuzu());
    if (!r) co_return basarisiz(r.hata());
    if (r->g) co_return std::move(r->g);
    if (std::chrono::steady_clock::now() >= son) co_return basarisiz(std::string(aktarim_metni::YARIM_MESGUL));
    zamanlayici.expires_after(MESGUL_ARALIGI);
    (void)co_await zamanlayici.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
}

// Yerine konan dosya teklif tablosundan çıkar ve grubunda sayılır; grup bittiyse üst öğeleri.
Gorev<std::optional<std::vector<fs::path>>> yerleseni_kaydet(std::shared_ptr<AktarimDurumu> d, std::uint64_t kimlik,
                                                             const DosyaTeklifi& t) {
  auto k = co_await d->alma_kilidi.kilitle();
  d->alma->teklifler.erase(kimlik);
  if (!kayit_dosyaya_dokunur(*d->alma, t)) co_return aktarim_ogesini_kaydet(*d->alma, t);
  auto* alma = &*d->alma;
  auto kaydet = [alma, t]() { return aktarim_ogesini_kaydet(*alma, t); };
  co_return co_await kisa_is(std::move(kaydet));
}

// Tek yazmada gelen küçük dosya: bütün baytları (ve özeti) önce belleğe okunur; yarım dosyanın
// hazırlığı, yazılması, özetin denetimi ve yerine konması tek havuz işidir (dosya başına bir
// gidiş). Akış erken biterse gelenler yine yarım dosyaya yazılır: bir sonraki teklif oradan sürer.
Gorev<AlimSonucu> kucuk_veriyi_al(std::shared_ptr<OkumaYarisi> akis, std::shared_ptr<AktarimDurumu> d,
                                  std::uint64_t kimlik, std::uint64_t konum, const AlinanTeklif& teklif,
                                  const Bitis& bitis, IlerlemeSayaci& sayac, std::size_t kalan) {
  const DosyaTeklifi& t = teklif.teklif;
  const std::size_t gerekli = kalan + OZET_BOYU;
  auto tampon = std::make_shared<AkisTamponu>(gerekli);
  std::size_t dolu = 0;
  while (dolu < gerekli) {
    auto n = co_await akis->oku(tampon->span().subspan(dolu));
    if (!n || *n == 0) break;
    dolu += *n;
  }
  const std::size_t veri = std::min(dolu, kalan);
  const bool hepsi = dolu == gerekli;
  // Gelen baytlar alınmış sayılır; dosya yerine konduğunda (başkası onu görebildiğinde) ilerleme
  // ona varmıştır. Yazılamazsa kalanı başarısızlıkla sayılır.
  d->ilerleme->alinan_ad.yaz(t.ad);
  sayac.en_az(konum + veri);
  Bayt32 ozet{};
  if (hepsi) std::copy(tampon->data() + kalan, tampon->data() + gerekli, ozet.begin());
  auto yaz = [tampon, veri, son = veri == kalan, hepsi, bitis, ozet](AktarimDosyasi& g) {
    return parcayi_yaz(g, tampon->data(), veri, son, hepsi ? &bitis : nullptr, &ozet);
  };
  // Boş sonuç: yarım dosyayı başka bir yazıcı tutuyor, dokunulmadı.
  auto is = [yarim = bitis.yarim, c = bitis.calistirici, konum, yaz]() -> std::optional<Sonuc<void, std::string>> {
    auto h = yarimi_hazirla(yarim, c, konum);
    if (!h) return Sonuc<void, std::string>(basarisiz(h.hata()));
    if (!h->g) return std::nullopt;
    return yaz(*h->g);
  };
  auto yazim = co_await bloklu(std::move(is), alma_havuzu());
  if (!yazim) {
    auto hazir = co_await yarimi_bekleyerek_hazirla(bitis, konum);
    if (!hazir) co_return AlimSonucu{basarisiz(hazir.hata()), {}};
    auto yaz_bekleyerek = [g = std::move(*hazir), yaz]() {
      auto r = yaz(*g);
      g->f.reset();
      return r;
    };
    yazim = co_await bloklu(std::move(yaz_bekleyerek), alma_havuzu());
  }
  if (!*yazim) co_return AlimSonucu{basarisiz(yazim->hata()), {}};
  if (veri < kalan) co_return AlimSonucu{basarisiz(yarida_kaldi_metni(kalan - veri)), {}};
  if (!hepsi) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::OZET_GELMEDI)), {}};
  auto biten = co_await yerleseni_kaydet(d, kimlik, t);
  co_return AlimSonucu{Sonuc<void, std::string>{}, std::move(biten)};
}

// Bir teklifin verisini akıştan alır (başlık okunmuş). `sayac` bu dosyanın alinan_bayt'a katılanı.
Gorev<AlimSonucu> veriyi_al(std::shared_ptr<OkumaYarisi> akis, std::shared_ptr<AktarimDurumu> d, std::uint64_t kimlik,
                            std::uint64_t konum, const AlinanTeklif& teklif, const Bitis& bitis,
                            IlerlemeSayaci& sayac) {
  using namespace asio::experimental::awaitable_operators;
  const DosyaTeklifi& t = teklif.teklif;
  // Alanın bildirdiği konumun ötesi istenemez: yoksa yarım dosya sıfırlarla istenen boya büyürdü.
  if (konum > teklif.kabul_konumu) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::GECERSIZ_KONUM)), {}};
  std::uint64_t kalan = t.boyut > konum ? t.boyut - konum : 0;
  if (kalan <= KUCUK_DOSYA) {
    co_return co_await kucuk_veriyi_al(akis, d, kimlik, konum, teklif, bitis, sayac, static_cast<std::size_t>(kalan));
  }
  // İki tampon: biri yazılırken öteki akıştan dolar (havuzdaki iş kendi tamponunu tutar). Son
  // parçanın ardındaki özet de aynı okumaya sığar; özetin ötesi okunmaz.
  const std::size_t tampon_boyu = parca_boyu(kalan) + OZET_BOYU;
  auto dolan = std::make_shared<AkisTamponu>(tampon_boyu);
  auto bos = std::make_shared<AkisTamponu>(tampon_boyu);
  Bayt32 ozet{};
  std::size_t ozet_dolu = 0;
  auto oku = [&]() {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(tampon_boyu, kalan + OZET_BOYU - ozet_dolu));
    return akis->oku(dolan->span().first(n));
  };

  // Yarım dosyanın hazırlığı ilk okumayla birlikte.
  auto hazirlik = yarimi_bekleyerek_hazirla(bitis, konum);
  auto ilk_okuma = oku();
  auto [hazir, ilk] = co_await (std::move(hazirlik) && std::move(ilk_okuma));
  if (!hazir) co_return AlimSonucu{basarisiz(hazir.hata()), {}};
  auto g = std::move(*hazir);
  sayac.en_az(konum);
  d->ilerleme->alinan_ad.yaz(t.ad);

  bool yerlesti = false;
  Sonuc<std::size_t> okunan = std::move(ilk);
  while (true) {
    // Okunanlar önce veri, sonra özet.
    std::size_t veri = 0;
    const bool akis_bitti = !okunan || *okunan == 0;
    if (!akis_bitti) {
      const std::size_t n = *okunan;
      veri = static_cast<std::size_t>(std::min<std::uint64_t>(n, kalan));
      std::copy(dolan->data() + veri, dolan->data() + n, ozet.begin() + static_cast<std::ptrdiff_t>(ozet_dolu));
      ozet_dolu += n - veri;
      kalan -= veri;
    }
    const bool hepsi = kalan == 0 && ozet_dolu == OZET_BOYU;
    const bool okunacak = !akis_bitti && !hepsi;
    if (veri == 0 && !hepsi) {
      if (!okunacak) break;
      okunan = co_await oku();
      continue;
    }
    // Bu parça yazılırken (dosyanın sonuysa kapanır; özet de geldiyse denetlenip dosya yerine
    // konur) sonraki parça akıştan okunur.
    std::swap(dolan, bos);
    yerlesti = hepsi;
    auto is = [g, parca = bos, veri, son = kalan == 0, hepsi, bitis, ozet]() {
      return parcayi_yaz(*g, parca->data(), veri, son, hepsi ? &bitis : nullptr, &ozet);
    };
    Sonuc<void, std::string> yazim;
    if (okunacak) {
      auto yazma = bloklu(std::move(is), alma_havuzu());
      auto okuma = oku();
      auto [y, sonraki] = co_await (std::move(yazma) && std::move(okuma));
      yazim = std::move(y);
      okunan = std::move(sonraki);
    } else {
      yazim = co_await bloklu(std::move(is), alma_havuzu());
    }
    if (!yazim) co_return AlimSonucu{basarisiz(yazim.hata()), {}};
    sayac.en_az(t.boyut - kalan);
    if (!okunacak) break;
  }
  if (!yerlesti) {
    // Gelen her bayt yarım dosyada kaldı; bir sonraki teklif oradan sürer.
    g->f.reset();
    if (kalan > 0) co_return AlimSonucu{basarisiz(yarida_kaldi_metni(kalan)), {}};
    co_return AlimSonucu{basarisiz(std::string(aktarim_metni::OZET_GELMEDI)), {}};
  }
  auto biten = co_await yerleseni_kaydet(d, kimlik, t);
  co_return AlimSonucu{Sonuc<void, std::string>{}, std::move(biten)};
}

}  // namespace

Gorev<void> dosya_al(std::shared_ptr<OkumaYarisi> akis, std::shared_ptr<AktarimDurumu> d) {
  if (!d->alma) co_return;
  auto govde = co_await oturum_ic::cerceve_al(*akis);
  if (!govde) co_return;
  auto baslik = ikili_coz<DosyaAkisBasligi>(*govde);
  if (!baslik.tamam()) co_return;
  const std::uint64_t kimlik = baslik.deger().kimlik;
  const std::uint64_t konum = baslik.deger().konum;

  // Aynı teklif için ikinci bir akış düşer (ilki sürerken aynı dosyaya iki yazıcı olmasın).
  {
    std::lock_guard k(d->alim_kilidi);
    if (!d->alinan_teklifler.insert(kimlik).second) co_return;
  }
  AlimKaydi kayit{d, kimlik};

  std::optional<AlinanTeklif> teklif;
  bool bildir = true;
  Bitis bitis;
  {
    auto k = co_await d->alma_kilidi.kilitle();
    auto it = d->alma->teklifler.find(kimlik);
    if (it != d->alma->teklifler.end()) {
      teklif = it->second;
      bildir = !teklif->teklif.toplu_teslim && !teklif->teklif.hedef;
      bitis.klasor = d->alma->klasor;
      bitis.kok = d->alma->kok;
      bitis.teklif = teklif->teklif;
      bitis.yarim = teklif->yarim;
      bitis.ad = teklif->teklif.ad;
    }
    bitis.calistirici = d->alma->calistirici;
  }

  AlimSonucu s{basarisiz(std::string(aktarim_metni::TEKLIFSIZ)), std::nullopt};
  std::optional<IlerlemeSayaci> sayac;
  if (teklif) {
    sayac.emplace(d->ilerleme, &AktarimIlerlemesi::alinan_bayt);
    auto gorev = veriyi_al(akis, d, kimlik, konum, *teklif, bitis, *sayac);
    s = co_await std::move(gorev);
    // Başarısız dosya alan yanda da gösterilir ve ilerlemesi sonuna varır (kart ya da panel
    // "İndiriliyor…"da takılı kalmasın).
    if (!s.sonuc) alim_basarisiz(*d, teklif->teklif, sayac->sayilan(), s.sonuc.hata());
  }
  OturumMesaji yanit = OturumMesaji::DosyaSonucu{kimlik, s.sonuc.tamam(),
                                                 s.sonuc.tamam() ? std::nullopt : std::optional(s.sonuc.hata())};
  auto w = co_await mesaj_gonder(*d, std::move(yanit));
  if (!w) co_return;
  if (s.biten) tamamlandi(*d, *s.biten, bildir, true);
}

void dosya_alimini_baslat(AlmaAkisi akis, std::shared_ptr<AktarimDurumu> d) {
  auto paylasilan = std::make_shared<AlmaAkisi>(std::move(akis));
  auto ex = d->ex;
  auto govde = [paylasilan, d]() -> Gorev<void> {
    co_await dosya_al(paylasilan, d);
    // Özetten sonraki baytlar okunmaz; akış bırakılır.
    paylasilan->durdur(AKIS_BIRAKMA_KODU);
  };
  asio::co_spawn(ex, govde, asio::detached);
}

}  // namespace kestrova
