#include "cekirdek/oturum/aktarim.hpp"

#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "cekirdek/oturum/host_oturumu.hpp"
#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/bloklu.hpp"

namespace kestrova {

namespace {

constexpr std::size_t PARCA = 262144;
constexpr std::uint8_t DOSYA_AKISI_TURU = 2;
constexpr std::int32_t VERI_ONCELIGI = -5;
constexpr std::uint64_t AKIS_BIRAKMA_KODU = 1;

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

// Bir aktarım görevinin dosyası, özeti ve tek parça tamponu: bloklu havuzdaki işlerle paylaşılır.
// Tampon en çok bir parça, küçük dosyada dosyanın boyu kadar (her küçük dosya için 256 KiB ayırıp
// sıfırlamak binlerce dosyada işlemciye yük olur).
struct AktarimParcasi {
  AktarimParcasi(Dosya dosya, std::uint64_t boyut)
      : f(std::move(dosya)), tampon(static_cast<std::size_t>(std::clamp<std::uint64_t>(boyut, 1, PARCA))) {}
  Dosya f;
  Sha256 ozet;
  std::vector<std::uint8_t> tampon;
};

// Dosyanın ilk `konum` baytını özete katar (kaldığı yerden süren bir aktarımın eski kısmı); dosya
// daha kısaysa `kisa_metni`. Bloklar; bloklu havuzda çağrılır.
Sonuc<void, std::string> oneki_ozetle(AktarimParcasi& g, std::uint64_t konum, std::string_view kisa_metni) {
  std::uint64_t okunacak = konum;
  while (okunacak > 0) {
    const std::size_t n =
        std::fread(g.tampon.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(okunacak, g.tampon.size())), g.f.get());
    if (n == 0) return basarisiz(std::string(kisa_metni));
    g.ozet.ekle(g.tampon.data(), n);
    okunacak -= n;
  }
  return {};
}

asio::thread_pool& bloklu_havuz() {
  static asio::thread_pool havuz(4);
  return havuz;
}

// Eşzamanlı bir işi bloklu havuzda çalıştırır ve sonucunu bekler. Durum paylaşılır: bekleyen
// görev bırakılsa da iş kendi verisiyle biter.
template <class F>
Gorev<std::invoke_result_t<F&>> bloklu(F f) {
  using R = std::invoke_result_t<F&>;
  auto sonuc = std::make_shared<std::optional<R>>();
  auto is = std::make_shared<F>(std::move(f));
  auto govde = [sonuc, is]() -> Gorev<void> {
    sonuc->emplace((*is)());
    co_return;
  };
  co_await asio::co_spawn(bloklu_havuz(), govde, asio::use_awaitable);
  co_return std::move(**sonuc);
}

void satir(AktarimDurumu& d, const std::string& s) {
  if (d.satir_yazici) d.satir_yazici(s);
}

std::uint64_t rastgele64() {
  std::uint64_t v = 0;
  randombytes_buf(&v, sizeof v);
  return v;
}

std::vector<std::string> yol_metinleri(const std::vector<fs::path>& v) {
  std::vector<std::string> r;
  r.reserve(v.size());
  for (const auto& p : v) r.push_back(p.string());
  return r;
}

std::vector<fs::path> yollara(const std::vector<std::string>& v) {
  return std::vector<fs::path>(v.begin(), v.end());
}

Gorev<Bos> mesaj_gonder(AktarimDurumu& d, OturumMesaji m) {
  if (!d.yazici) co_return basarisiz(Hata("denetim akışı yok"));
  // Yazıcının kopyası bu çerçevede yaşar: bekleme sürerken durum bırakılsa da geçerli kalır.
  MesajYazici yazici = d.yazici;
  auto gorev = yazici(std::move(m));
  co_return co_await std::move(gorev);
}

// Biten bir gelen aktarımın bildirimi.
void tamamlandi(AktarimDurumu& d, const std::vector<fs::path>& liste, bool bildir, bool dosyayla) {
  if (d.olaylar && bildir) {
    d.olaylar->gonder(PanoDegisikligi{PanoDegisikligi::Dosyalar{yol_metinleri(liste)}});
  } else if (dosyayla && !bildir) {
    d.ilerleme->mesaj.yaz(std::nullopt);
    if (liste.empty()) {
      d.ilerleme->son_alinan.yaz(std::nullopt);
    } else {
      d.ilerleme->son_alinan.yaz(liste.front().filename().string());
    }
  }
}

}  // namespace

// --- Kilit ve yazıcı ---

AktarimKilidi::AktarimKilidi(asio::any_io_executor ex, std::size_t izin) : kanal_(std::move(ex), izin) {}

Gorev<void> AktarimKilidi::al() {
  co_await kanal_.async_send(asio::error_code{}, std::uint8_t{0}, asio::use_awaitable);
}

void AktarimKilidi::birak() {
  kanal_.try_receive([](asio::error_code, std::uint8_t) {});
}

Gorev<AktarimKilidi::Tutucu> AktarimKilidi::kilitle() {
  co_await al();
  co_return Tutucu(this);
}

namespace {
Gorev<Bos> kilitli_yaz(std::shared_ptr<AktarimKilidi> kilit, std::shared_ptr<YazmaYarisi> akis, OturumMesaji m) {
  Baytlar govde;
  oturum_mesaji_kodla(m, govde);
  // Karşı taraf 1 MiB'tan büyük çerçeveyi reddeder ve akışın kalanını okuyamazdı.
  if (govde.size() > oturum_ic::CERCEVE_SINIRI) co_return basarisiz(Hata(fmt::format("ileti çok büyük ({} bayt)", govde.size())));
  auto tutucu = co_await kilit->kilitle();
  auto gorev = oturum_ic::govdeyi_gonder(*akis, std::move(govde));
  co_return co_await std::move(gorev);
}
}  // namespace

MesajYazici kilitli_yazici(asio::any_io_executor ex, std::shared_ptr<YazmaYarisi> akis) {
  auto kilit = std::make_shared<AktarimKilidi>(ex, 1);
  return [kilit, akis](OturumMesaji m) { return kilitli_yaz(kilit, akis, std::move(m)); };
}

// --- Durum ---

AktarimDurumu::AktarimDurumu(asio::any_io_executor e)
    : ex(e), alma_kilidi(e, 1), gonderim_siniri(e, 2), yukleme_sirasi(e, 1) {}

DosyaCalistirici calistiriciyi_al(AktarimDurumu& d) { return d.calistirici.oku(); }

bool dosya_yoneticisi_acik(AktarimDurumu& d) { return d.dosya_izni && static_cast<bool>(calistiriciyi_al(d)); }

namespace {

Gorev<void> secimi_teklif_et(std::shared_ptr<AktarimDurumu> d, std::uint64_t aktarim) {
  auto secim = d->bekleyen_secim.ile([&](std::optional<BekleyenSecim>& b) -> std::optional<BekleyenSecim> {
    if (!b || b->aktarim != aktarim) return std::nullopt;
    return std::exchange(b, std::nullopt);
  });
  if (!secim) co_return;
  std::uint64_t toplam = 0;
  for (const auto& o : secim->ogeler) toplam += o.teklif.boyut;
  d->ilerleme->gonderilecek_bayt += toplam;
  for (const auto& o : secim->ogeler) {
    if (!o.teklif.saglayici_klasoru) {
      d->gonderilenler.ile([&](auto& m) { m[o.teklif.kimlik] = GonderilenTeklif{o.kaynak, o.teklif.boyut}; });
    }
    OturumMesaji m = o.teklif;
    auto r = co_await mesaj_gonder(*d, std::move(m));
    if (!r) co_return;
  }
}

// Seçimi listeler (çalıştırıcıyla ya da doğrudan, bloklu havuzda).
Gorev<std::optional<std::vector<SecimOgesi>>> listele(std::vector<fs::path> yollar, std::uint64_t aktarim,
                                                      std::uint64_t taban, bool yoneticiden,
                                                      std::optional<std::string> hedef, DosyaCalistirici c,
                                                      bool calistiriciyla) {
  auto is = [=]() -> std::optional<std::vector<SecimOgesi>> {
    auto liste = [&] { return secilenleri_listele(yollar, aktarim, taban, yoneticiden, hedef); };
    if (!calistiriciyla) return liste();
    auto r = calistirici_ile(c, liste);
    if (!r) return std::nullopt;
    return std::move(*r);
  };
  co_return co_await bloklu(std::move(is));
}

Gorev<void> secimi_isle(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar, bool yoneticiden,
                        std::optional<std::string> hedef) {
  const std::uint64_t aktarim = rastgele64();
  const std::uint64_t taban = static_cast<std::uint64_t>(randombytes_random()) * 1000;
  auto ogeler = co_await listele(yollara(yollar), aktarim, taban, yoneticiden, hedef, calistiriciyi_al(*d), true);
  if (!ogeler || ogeler->empty()) {
    d->ilerleme->mesaj.yaz(std::string(aktarim_metni::SECILENLER_OKUNAMADI));
    co_return;
  }
  d->bekleyen_secim.yaz(BekleyenSecim{aktarim, std::move(*ogeler)});
  co_await secimi_teklif_et(d, aktarim);
}

Gorev<void> secilenleri_oku(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar) {
  co_await secimi_isle(std::move(d), std::move(yollar), true, std::nullopt);
}

Gorev<void> klasor_istegini_yanitla(std::shared_ptr<AktarimDurumu> d, std::string yol) {
  OturumMesaji::KlasorListesi yanit;
  yanit.yol = yol;
  if (!dosya_yoneticisi_acik(*d)) {
    yanit.hata = std::string(metin::DOSYA_AKTARIMI_KAPALI);
  } else {
    auto c = calistiriciyi_al(*d);
    auto is = [c, yol]() { return calistirici_ile(c, [&] { return klasoru_listele(yol); }); };
    auto r = co_await bloklu(std::move(is));
    if (!r) {
      yanit.hata = r.hata();
    } else if (!*r) {
      yanit.hata = r->hata();
    } else {
      yanit.yol = (*r)->yol;
      yanit.girdiler = std::move((*r)->girdiler);
    }
  }
  // 5000 uzun adlı girdi bir çerçeveye sığmayabilir: sığana dek sondan kısaltılır (izleyicinin
  // okuyucusu sığmayan çerçeveyi bırakır, paneli hiç yanıt almazdı).
  klasor_listesini_sigdir(yanit, oturum_ic::CERCEVE_SINIRI);
  OturumMesaji m = std::move(yanit);
  (void)co_await mesaj_gonder(*d, std::move(m));
}

Gorev<void> dosya_gonder(std::shared_ptr<AktarimDurumu> d, fs::path yol, std::uint64_t kimlik, std::uint64_t konum,
                         std::uint64_t boyut) {
  auto izin = co_await d->gonderim_siniri.kilitle();
  GondermeAkisi akis;
  auto hata = [&](const std::string& metin) {
    satir(*d, fmt::format("dosya gönderilemedi: {}", metin));
    d->ilerleme->mesaj.yaz(fmt::format("Gönderilemedi: {}", metin));
    if (akis) akis.sifirla(AKIS_BIRAKMA_KODU);
  };
  auto acik = calistirici_ile(calistiriciyi_al(*d), [&]() -> Sonuc<Dosya, std::string> {
    Dosya f(std::fopen(yol.c_str(), "rb"));
    if (!f) return basarisiz(os_hata_metni(errno));
    return f;
  });
  if (!acik) {
    hata(acik.hata());
    co_return;
  }
  if (!*acik) {
    hata(acik->hata());
    co_return;
  }
  Dosya dosya = std::move(**acik);
  if (!d->baglanti) {
    hata("bağlantı yok");
    co_return;
  }
  auto ac = co_await d->baglanti.tek_yonlu_ac();
  if (!ac) {
    hata(ac.hata().zincir());
    co_return;
  }
  akis = std::move(*ac);
  akis.oncelik_ver(VERI_ONCELIGI);
  {
    Baytlar govde;
    akis_basligi_kodla(DosyaAkisBasligi{kimlik, konum}, govde);
    Baytlar bas;
    bas.push_back(DOSYA_AKISI_TURU);
    const auto L = static_cast<std::uint32_t>(govde.size());
    bas.push_back(static_cast<std::uint8_t>(L >> 24));
    bas.push_back(static_cast<std::uint8_t>(L >> 16));
    bas.push_back(static_cast<std::uint8_t>(L >> 8));
    bas.push_back(static_cast<std::uint8_t>(L));
    bas.insert(bas.end(), govde.begin(), govde.end());
    auto r = co_await akis.yaz(bas);
    if (!r) {
      hata(r.hata().zincir());
      co_return;
    }
  }
  d->ilerleme->gonderilen_ad.yaz(yol.filename().string());
  // Okuma ve özet bloklu havuzda: oturumun yürütücüsü (girdi, denetim iletileri) parça başına
  // dosya okumasını ve SHA-256'yı beklemez. Durum paylaşılır; bekleyen görev bırakılsa da iş kendi
  // verisiyle biter.
  auto g = std::make_shared<AktarimParcasi>(std::move(dosya), boyut);
  if (konum > 0) {
    auto onek = [g, konum]() { return oneki_ozetle(*g, konum, aktarim_metni::KUCULMUS); };
    auto r = co_await bloklu(std::move(onek));
    if (!r) {
      hata(r.hata());
      co_return;
    }
  }
  d->ilerleme->gonderilen_bayt += konum;
  std::uint64_t kalan = konum >= boyut ? 0 : boyut - konum;
  while (kalan > 0) {
    auto oku = [g, istenen = static_cast<std::size_t>(std::min<std::uint64_t>(kalan, g->tampon.size()))]() {
      const std::size_t n = std::fread(g->tampon.data(), 1, istenen, g->f.get());
      g->ozet.ekle(g->tampon.data(), n);
      return n;
    };
    const std::size_t n = co_await bloklu(std::move(oku));
    if (n == 0) {
      hata(std::string(aktarim_metni::AKTARIMDA_KUCULDU));
      co_return;
    }
    auto r = co_await akis.yaz(std::span<const std::uint8_t>(g->tampon.data(), n));
    if (!r) {
      hata(r.hata().zincir());
      co_return;
    }
    kalan -= n;
    d->ilerleme->gonderilen_bayt += n;
  }
  const Bayt32 son = g->ozet.bitir();
  g->f.reset();
  auto r = co_await akis.yaz(son);
  if (!r) {
    hata(r.hata().zincir());
    co_return;
  }
  (void)co_await akis.bitir();
  (void)co_await akis.alinmasini_bekle();
}

// --- Teklif işleyicileri ---

Gorev<void> teklif_geldi(std::shared_ptr<AktarimDurumu> d, DosyaTeklifi t) {
  if (!d->alma) {
    OturumMesaji m = OturumMesaji::DosyaRed{t.kimlik, std::string(aktarim_metni::ALMA_KAPALI)};
    (void)co_await mesaj_gonder(*d, std::move(m));
    co_return;
  }
  bool bildir = false;
  {
    auto k = co_await d->alma_kilidi.kilitle();
    if (!d->alma->gruplar.count(t.aktarim)) d->ilerleme->alinacak_bayt += t.toplam;
    bildir = !t.toplu_teslim && !t.hedef;
  }
  TeklifSonucu s;
  {
    auto k = co_await d->alma_kilidi.kilitle();
    auto* alma = &*d->alma;
    auto is = [alma, t]() { return teklifi_degerlendir(*alma, t); };
    s = co_await bloklu(std::move(is));
  }
  OturumMesaji yanit;
  std::optional<std::vector<fs::path>> biten;
  if (auto* kabul = std::get_if<teklif_sonuclari::Kabul>(&s)) {
    yanit = OturumMesaji::DosyaKabul{t.kimlik, kabul->konum};
  } else if (auto* red = std::get_if<teklif_sonuclari::Red>(&s)) {
    yanit = OturumMesaji::DosyaRed{t.kimlik, red->neden};
  } else {
    yanit = OturumMesaji::DosyaSonucu{t.kimlik, true, std::nullopt};
    biten = std::get<teklif_sonuclari::Bitti>(s).liste;
  }
  (void)co_await mesaj_gonder(*d, std::move(yanit));
  if (biten) tamamlandi(*d, *biten, bildir, false);
}

void kabul_geldi(std::shared_ptr<AktarimDurumu> d, const OturumMesaji::DosyaKabul& m) {
  auto g = d->gonderilenler.ile([&](auto& tablo) -> std::optional<GonderilenTeklif> {
    auto it = tablo.find(m.kimlik);
    if (it == tablo.end()) return std::nullopt;
    return it->second;
  });
  if (!g) return;
  asio::co_spawn(d->ex, dosya_gonder(d, g->yol, m.kimlik, m.konum, g->boyut), asio::detached);
}

void red_geldi(AktarimDurumu& d, const OturumMesaji::DosyaRed& m) {
  auto g = d.gonderilenler.ile([&](auto& tablo) -> std::optional<GonderilenTeklif> {
    auto it = tablo.find(m.kimlik);
    if (it == tablo.end()) return std::nullopt;
    auto v = it->second;
    tablo.erase(it);
    return v;
  });
  if (g) d.ilerleme->gonderilen_bayt += g->boyut;
  satir(d, fmt::format("dosya reddedildi: {}", m.neden));
  d.ilerleme->mesaj.yaz(fmt::format("Reddedildi: {}", m.neden));
}

void sonuc_geldi(AktarimDurumu& d, const OturumMesaji::DosyaSonucu& m) {
  d.gonderilenler.ile([&](auto& tablo) { tablo.erase(m.kimlik); });
  if (!m.basarili) {
    const std::string h = m.hata.value_or("");
    satir(d, fmt::format("dosya aktarılamadı: {}", h));
    d.ilerleme->mesaj.yaz(h);
  }
}

Gorev<void> ozet_geldi(std::shared_ptr<AktarimDurumu> d, const OturumMesaji::AktarimOzeti m) {
  d->ilerleme->ozet.yaz(AktarimOzetDurumu{m.aktarim, m.toplam, m.adet, 1});
  co_return;
}

Gorev<void> aktarim_istendi(std::shared_ptr<AktarimDurumu> d, std::uint64_t aktarim) {
  d->ilerleme->ozet.ile([](AktarimOzetDurumu& o) { o.asama = 2; });
  co_await secimi_teklif_et(d, aktarim);
}

Gorev<void> aktarim_istegini_bekle(std::weak_ptr<AktarimDurumu> zayif, std::shared_ptr<AktarimIlerlemesi> ilerleme,
                                   asio::any_io_executor ex) {
  auto zamanlayici = std::make_shared<asio::steady_timer>(ex);
  std::weak_ptr<asio::steady_timer> zz = zamanlayici;
  ilerleme->istek.uyandirici_kur([zz, ex] {
    asio::post(ex, [zz] {
      if (auto z = zz.lock()) z->cancel();
    });
  });
  std::uint64_t gorulen = ilerleme->istek.sayac();
  while (true) {
    while (ilerleme->istek.sayac() == gorulen) {
      if (zayif.expired()) co_return;
      zamanlayici->expires_after(std::chrono::milliseconds(200));
      (void)co_await zamanlayici->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
    gorulen = ilerleme->istek.sayac();
    auto d = zayif.lock();
    if (!d || d->bitti) co_return;
    const auto ozet = d->ilerleme->ozet.ile([](AktarimOzetDurumu& o) {
      auto eski = o;
      o.asama = 2;
      return eski;
    });
    if (ozet.asama == 1) {
      OturumMesaji m = OturumMesaji::AktarimBitti{ozet.aktarim};
      (void)co_await mesaj_gonder(*d, std::move(m));
    } else if (ozet.asama == 0) {
      co_await secimi_teklif_et(d, ozet.aktarim);
    }
  }
}

// Ortak işleyici: 11-15, 21, 22.
Gorev<bool> ortak_mesaj(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  if (auto* p = m.al<OturumMesaji::Pano>()) {
    if (d->olaylar) d->olaylar->gonder(PanoDegisikligi{p->icerik});
    co_return true;
  }
  if (auto* t = m.al<OturumMesaji::DosyaTeklifi>()) {
    co_await teklif_geldi(d, *t);
    co_return true;
  }
  if (auto* k = m.al<OturumMesaji::DosyaKabul>()) {
    kabul_geldi(d, *k);
    co_return true;
  }
  if (auto* r = m.al<OturumMesaji::DosyaRed>()) {
    red_geldi(*d, *r);
    co_return true;
  }
  if (auto* s = m.al<OturumMesaji::DosyaSonucu>()) {
    sonuc_geldi(*d, *s);
    co_return true;
  }
  if (auto* o = m.al<OturumMesaji::AktarimOzeti>()) {
    co_await ozet_geldi(d, *o);
    co_return true;
  }
  if (auto* a = m.al<OturumMesaji::AktarimBitti>()) {
    co_await aktarim_istendi(d, a->aktarim);
    co_return true;
  }
  co_return false;
}

}  // namespace

std::shared_ptr<AktarimDurumu> aktarim_durumu_kur(AktarimKurulumu k) {
  auto d = std::make_shared<AktarimDurumu>(k.ex);
  d->baglanti = std::move(k.baglanti);
  d->yazici = std::move(k.yazici);
  d->taraf = k.taraf;
  d->ilerleme = k.ilerleme ? std::move(k.ilerleme) : std::make_shared<AktarimIlerlemesi>();
  d->ilerleme->sayaclari_sifirla();
  d->olaylar = std::move(k.olaylar);
  d->dosya_izni = k.dosya_izni;
  if (k.alma_klasoru) {
    d->alma = alma_durumu_kur(*k.alma_klasoru);
    d->alma->calistirici = k.calistirici;
    d->alma->tasima_klasoru = k.tasima_klasoru;
    d->alma->hedefe_yukleme = k.taraf == AktarimTarafi::Host;
  }
  d->calistirici.yaz(k.calistirici);
  d->satir_yazici = k.satir_yazici ? std::move(k.satir_yazici)
                                   : [](const std::string& s) { fmt::print(stderr, "{}\n", s); };
  asio::co_spawn(k.ex, aktarim_istegini_bekle(d, d->ilerleme, k.ex), asio::detached);
  return d;
}

Gorev<bool> host_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  if (auto* k = m.al<OturumMesaji::KlasorIste>()) {
    asio::co_spawn(d->ex, klasor_istegini_yanitla(d, k->yol), asio::detached);
    co_return true;
  }
  if (auto* i = m.al<OturumMesaji::IndirIste>()) {
    // Dosya yöneticisi kapalıyken hiç yanıt verilmez.
    if (dosya_yoneticisi_acik(*d)) asio::co_spawn(d->ex, secilenleri_oku(d, i->yollar), asio::detached);
    co_return true;
  }
  co_return co_await ortak_mesaj(std::move(d), std::move(m));
}

Gorev<bool> goruntuleyici_aktarim_mesaji(std::shared_ptr<AktarimDurumu> d, OturumMesaji m) {
  co_return co_await ortak_mesaj(std::move(d), std::move(m));
}

// --- Dosya alma ---

namespace {

struct AlimKaydi {
  std::shared_ptr<AktarimDurumu> d;
  std::uint64_t kimlik;
  ~AlimKaydi() {
    std::lock_guard k(d->alim_kilidi);
    d->alinan_teklifler.erase(kimlik);
  }
};

std::shared_ptr<AktarimKilidi> yarim_kilidi(AktarimDurumu& d, const fs::path& yol) {
  std::lock_guard k(d.alim_kilidi);
  auto& kilit = d.yarim_kilitleri[yol];
  if (!kilit) kilit = std::make_shared<AktarimKilidi>(d.ex, 1);
  return kilit;
}

Gorev<Bos> tamamen_oku(OkumaYarisi& akis, std::span<std::uint8_t> tampon) {
  std::size_t okunan = 0;
  while (okunan < tampon.size()) {
    auto n = co_await akis.oku(tampon.subspan(okunan));
    if (!n) co_return basarisiz(n.hata());
    if (*n == 0) co_return basarisiz(Hata("early eof"));
    okunan += *n;
  }
  co_return Bos{};
}

struct AlimSonucu {
  Sonuc<void, std::string> sonuc;
  std::optional<std::vector<fs::path>> biten;
};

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
  fs::path son_yol;
  DosyaCalistirici calistirici;
  {
    auto k = co_await d->alma_kilidi.kilitle();
    auto it = d->alma->teklifler.find(kimlik);
    if (it != d->alma->teklifler.end()) {
      teklif = it->second;
      bildir = !teklif->teklif.toplu_teslim && !teklif->teklif.hedef;
      son_yol = alinan_dosya_yolu(*d->alma, teklif->teklif);
    }
    calistirici = d->alma->calistirici;
  }

  auto al = [&]() -> Gorev<AlimSonucu> {
    if (!teklif) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::TEKLIFSIZ)), std::nullopt};
    const DosyaTeklifi& t = teklif->teklif;
    // Alanın bildirdiği konumun ötesi istenemez: yoksa yarım dosya sıfırlarla istenen boya büyürdü.
    if (konum > teklif->kabul_konumu) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::GECERSIZ_KONUM)), {}};
    auto yol_kilidi = yarim_kilidi(*d, teklif->yarim_yol);
    auto tutucu = co_await yol_kilidi->kilitle();
    const fs::path& yarim = teklif->yarim_yol;
    {
      std::error_code ec;
      if (!fs::exists(yarim, ec)) {
        Dosya yeni(std::fopen(yarim.c_str(), "ab"));
        if (!yeni) co_return AlimSonucu{basarisiz(os_hata_metni(errno)), {}};
      }
      const auto uzunluk = fs::file_size(yarim, ec);
      if (ec) co_return AlimSonucu{basarisiz(os_hata_metni(ec)), {}};
      // Yarım dosya teklif kararından beri kısaldıysa (ör. aynı dosyanın başka bir alımı bitirip
      // taşıdı) eksik kısım sıfırla doldurulmaz.
      if (uzunluk < konum) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::YARIM_OKUNAMADI)), {}};
      fs::resize_file(yarim, konum, ec);
      if (ec) co_return AlimSonucu{basarisiz(os_hata_metni(ec)), {}};
    }
    Dosya f(std::fopen(yarim.c_str(), "r+b"));
    if (!f) co_return AlimSonucu{basarisiz(os_hata_metni(errno)), {}};
    // Yarım dosyanın yeniden özeti, yazma ve özet bloklu havuzda (oturumun yürütücüsü beklemez).
    auto g = std::make_shared<AktarimParcasi>(std::move(f), t.boyut);
    if (konum > 0) {
      auto onek = [g, konum]() -> Sonuc<void, std::string> {
        if (auto r = oneki_ozetle(*g, konum, aktarim_metni::YARIM_OKUNAMADI); !r) return r;
        if (std::fseek(g->f.get(), static_cast<long>(konum), SEEK_SET) != 0) return basarisiz(os_hata_metni(errno));
        return {};
      };
      auto r = co_await bloklu(std::move(onek));
      if (!r) co_return AlimSonucu{basarisiz(r.hata()), {}};
    }
    d->ilerleme->alinan_bayt += konum;
    d->ilerleme->alinan_ad.yaz(t.ad);
    std::uint64_t kalan = t.boyut > konum ? t.boyut - konum : 0;
    while (kalan > 0) {
      // Her okuma hemen yazılır (bağlantı koparsa gelen her bayt yarım dosyada kalır); yazma sürerken
      // gelenler taşımada birikir, böylece sonraki okuma büyür.
      const std::size_t istenen = static_cast<std::size_t>(std::min<std::uint64_t>(kalan, g->tampon.size()));
      auto n = co_await akis->oku(std::span<std::uint8_t>(g->tampon.data(), istenen));
      if (!n || *n == 0) co_return AlimSonucu{basarisiz(yarida_kaldi_metni(kalan)), {}};
      const std::size_t gelen_n = *n;
      // Son parçanın işi dosyayı da kapatır (küçük dosyada havuza tek gidiş).
      const bool son = gelen_n == kalan;
      auto yaz = [g, gelen_n, son]() -> Sonuc<void, std::string> {
        if (std::fwrite(g->tampon.data(), 1, gelen_n, g->f.get()) != gelen_n) return basarisiz(os_hata_metni(errno));
        g->ozet.ekle(g->tampon.data(), gelen_n);
        if (son && std::fclose(g->f.release()) != 0) return basarisiz(os_hata_metni(errno));
        return {};
      };
      auto r = co_await bloklu(std::move(yaz));
      if (!r) co_return AlimSonucu{basarisiz(r.hata()), {}};
      kalan -= gelen_n;
      d->ilerleme->alinan_bayt += gelen_n;
    }
    if (g->f && std::fclose(g->f.release()) != 0) co_return AlimSonucu{basarisiz(os_hata_metni(errno)), {}};
    Bayt32 gelen{};
    auto r = co_await tamamen_oku(*akis, gelen);
    if (!r) co_return AlimSonucu{basarisiz(std::string(aktarim_metni::OZET_GELMEDI)), {}};
    if (gelen != g->ozet.bitir()) {
      std::error_code ec;
      fs::remove(yarim, ec);
      co_return AlimSonucu{basarisiz(bozuk_geldi_metni(t.ad)), {}};
    }
    auto yerlestir = [calistirici, son_yol, yarim]() {
      return calistirici_ile(calistirici, [&] { return alinani_yerlestir(son_yol, yarim); });
    };
    auto y = co_await bloklu(std::move(yerlestir));
    if (!y) co_return AlimSonucu{basarisiz(kaydedilemedi_hatasi(t.ad, y.hata()).mesaj), {}};
    if (!*y) co_return AlimSonucu{basarisiz(kaydedilemedi_hatasi(t.ad, y->hata()).mesaj), {}};
    tutucu.birak();
    std::optional<std::vector<fs::path>> biten;
    {
      auto k = co_await d->alma_kilidi.kilitle();
      d->alma->teklifler.erase(kimlik);
      auto* alma = &*d->alma;
      auto kaydet = [alma, t]() { return aktarim_ogesini_kaydet(*alma, t); };
      biten = co_await bloklu(std::move(kaydet));
    }
    co_return AlimSonucu{Sonuc<void, std::string>{}, std::move(biten)};
  };
  auto gorev = al();
  AlimSonucu s = co_await std::move(gorev);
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

// --- Yüklemeler ve pano ---

Gorev<void> yukleme_istegini_isle(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek) {
  auto sira = co_await d->yukleme_sirasi.kilitle();
  co_await secimi_isle(d, std::move(istek.yollar), istek.yoneticiden, std::move(istek.hedef));
}

void yukleme_iste(std::shared_ptr<AktarimDurumu> d, YuklemeIstegi istek) {
  auto ex = d->ex;
  asio::co_spawn(ex, yukleme_istegini_isle(std::move(d), std::move(istek)), asio::detached);
}

Gorev<void> pano_dosyalarini_gonder(std::shared_ptr<AktarimDurumu> d, std::vector<std::string> yollar) {
  const std::uint64_t aktarim = rastgele64();
  const std::uint64_t taban = static_cast<std::uint64_t>(randombytes_random()) * 1000;
  auto ogeler = co_await listele(yollara(yollar), aktarim, taban, false, std::nullopt, {}, false);
  if (!ogeler || ogeler->empty()) co_return;
  std::uint64_t toplam = 0;
  for (const auto& o : *ogeler) toplam += o.teklif.boyut;
  const auto adet = static_cast<std::uint32_t>(ogeler->size());
  d->bekleyen_secim.yaz(BekleyenSecim{aktarim, std::move(*ogeler)});
  if (toplam <= AKTARIM_OZETI_ESIGI) {
    co_await secimi_teklif_et(d, aktarim);
    co_return;
  }
  d->ilerleme->ozet.yaz(AktarimOzetDurumu{aktarim, toplam, adet, 0});
  OturumMesaji m = OturumMesaji::AktarimOzeti{aktarim, adet, toplam};
  (void)co_await mesaj_gonder(*d, std::move(m));
}

Gorev<void> pano_gonder(std::shared_ptr<PanoKanali> yerel, std::shared_ptr<AktarimDurumu> d, bool dosya_izni) {
  auto zamanlayici = std::make_shared<asio::steady_timer>(d->ex);
  std::weak_ptr<asio::steady_timer> zz = zamanlayici;
  auto ex = d->ex;
  yerel->uyandirici_kur([zz, ex] {
    asio::post(ex, [zz] {
      if (auto z = zz.lock()) z->cancel();
    });
  });
  while (true) {
    auto oge = yerel->hemen_al();
    if (!oge) {
      if (yerel->bitti()) co_return;
      zamanlayici->expires_after(std::chrono::milliseconds(100));
      (void)co_await zamanlayici->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      continue;
    }
    if (auto* dosyalar = std::get_if<PanoDegisikligi::Dosyalar>(&oge->deger)) {
      if (dosya_izni) asio::co_spawn(d->ex, pano_dosyalarini_gonder(d, dosyalar->yollar), asio::detached);
      continue;
    }
    OturumMesaji m = OturumMesaji::Pano{std::get<PanoIcerigi>(oge->deger)};
    // Çerçeveye sığmayan içerik (ör. çoğu dört baytlık karakterlerden oluşan en uzun metin)
    // gönderilmez; pano paylaşımı sürer.
    Baytlar kodlu;
    oturum_mesaji_kodla(m, kodlu);
    if (kodlu.size() > oturum_ic::CERCEVE_SINIRI) continue;
    auto r = co_await mesaj_gonder(*d, std::move(m));
    if (!r) co_return;
  }
}

void PanoOturumu::bitir() {
  dur->store(true);
  if (yerel_degisiklikler) yerel_degisiklikler->kapat();
  if (gelenler) gelenler->kapat();
}

void aktarimi_bitir(PanoOturumu& pano, AktarimDurumu& aktarim) {
  if (pano.yerel_degisiklikler) pano.yerel_degisiklikler->uyandirici_kur(nullptr);
  if (aktarim.ilerleme) aktarim.ilerleme->istek.uyandirici_kur(nullptr);
  pano.bitir();
  aktarim.bitti = true;
}

Sonuc<PanoOturumu> pano_iscisi_baslat(std::shared_ptr<PanoErisimi> pano, bool izin, PanoIzleyiciAyari ayar) {
  PanoOturumu o;
  if (!pano || !izin) return o;
  o.gelenler = std::make_shared<PanoKanali>();
  auto r = pano_iscisini_baslat(std::move(pano), o.yerel_degisiklikler, o.gelenler, o.dur, std::move(ayar));
  if (!r) return basarisiz(r.hata());
  return o;
}

}  // namespace kestrova
