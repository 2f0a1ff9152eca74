#include "kestrova/boru/boru_sunucusu.hpp"

#include <cstdio>
#include <deque>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

#include "cekirdek/tel/kilitli.hpp"
#include "cekirdek/tel/soket.hpp"
#include "kestrova/boru/boru_ortak.hpp"
#include "kestrova/boru/boru_platform.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/oturum_kullanicisi.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"

namespace kestrova {

namespace {

using asio::experimental::as_tuple;
using Soket = asio::local::stream_protocol::socket;

void kanal_acilamadi(std::string_view neden) { fmt::print(stderr, "yerel kanal açılamadı: {}\n", neden); }

void standart_hataya_yaz(const std::string& satir) {
  fmt::print(stderr, "{}\n", satir);
  std::fflush(stderr);
}

// Reddedilen bağlantıların sınırlı günlüğü ve aralık sonundaki özetini yazacak zamanlayıcının
// kurulu olup olmadığı (ikisi aynı kilidin arkasında).
struct RetKaydi {
  struct Durum {
    RetGunlugu gunluk;
    bool ozet_bekleniyor = false;
  };
  Kilitli<Durum> durum;
  std::function<void(const std::string&)> yaz;
};

// Aralık bitince bekleyen özeti yazar; yeni sayılan ret olursa bir sonraki aralığı da bekler.
Gorev<void> ozetleri_yaz(std::shared_ptr<RetKaydi> r) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  for (;;) {
    const auto an = r->durum.ile([](RetKaydi::Durum& d) {
      auto a = d.gunluk.ozet_ani();
      if (!a) d.ozet_bekleniyor = false;
      return a;
    });
    if (!an) co_return;
    t.expires_at(*an);
    (void)co_await t.async_wait(as_tuple(asio::use_awaitable));
    const auto ozet = r->durum.ile([](RetKaydi::Durum& d) { return d.gunluk.ozet(std::chrono::steady_clock::now()); });
    if (ozet) r->yaz(*ozet);
  }
}

void reddi_yaz(const std::shared_ptr<RetKaydi>& r, std::string satir, const asio::any_io_executor& ex) {
  bool zamanlayici = false;
  const auto satirlar = r->durum.ile([&](RetKaydi::Durum& d) {
    auto v = d.gunluk.ret(std::move(satir), std::chrono::steady_clock::now());
    if (d.gunluk.ozet_ani() && !d.ozet_bekleniyor) d.ozet_bekleniyor = zamanlayici = true;
    return v;
  });
  for (const auto& s : satirlar) r->yaz(s);
  if (zamanlayici) asio::co_spawn(ex, ozetleri_yaz(r), asio::detached);
}

// Okunup işlenmeyi bekleyen en çok istek sayısı.
constexpr std::size_t BEKLEYEN_ISTEK_SINIRI = 16;
// Aynı anda en çok bu kadar istemci (kanalın örnek sınırı); fazlası bağlanır bağlanmaz kapatılır.
constexpr std::size_t EN_COK_ISTEMCI = 255;

// Bir istemcinin konuşması; bütün alanları yalnız kendi strand'inde kullanılır.
struct Konusma {
  Konusma(asio::strand<asio::any_io_executor> s, Soket b)
      : strand(std::move(s)), baglanti(std::move(b)), zil(strand), okuma_zili(strand), yazma_bekcisi(strand) {}

  asio::strand<asio::any_io_executor> strand;
  Soket baglanti;
  // Konuşmayı uyandırır (istek, olay, durum turu).
  asio::steady_timer zil;
  // Okuyucuyu uyandırır (bekleyen istekler azaldı ya da konuşma bitti).
  asio::steady_timer okuma_zili;
  // Yazma süresi dolunca bağlantıyı kapatır.
  asio::steady_timer yazma_bekcisi;
  bool okuma_bitti = false;
  bool bitti = false;
  HostDurumu host;
  std::shared_ptr<const BoruSunucuAyari> ayar;
  bool baska_oturum = false;
  bool yetkili = false;
  bool tepsi_mi = false;
  std::optional<std::string> kullanici_sid;
  std::optional<Durum> son_durum;
  std::shared_ptr<Yayin<HostOlayi>::Alici> host_olaylari;
  std::shared_ptr<Yayin<OnayOlayi>::Alici> onay_olaylari;
  SatirBolucu bolucu;
  std::deque<Istemciden> istekler;

  ~Konusma() {
    if (tepsi_mi) host.onaylar->gosteren_cikar();
  }
};

// Yeni bir olay konuşmayı (strand'inde) uyandırır.
std::function<void()> uyandirici(std::weak_ptr<Konusma> k) {
  return [k] {
    if (auto kk = k.lock()) asio::post(kk->strand, [kk] { kk->zil.cancel(); });
  };
}

std::optional<Sunucudan> onay_iletisi(const OnayOlayi& o) {
  if (o.numara == ONAY_IPTALI) return sunucudan::OnayIptal{o.kimlik};
  return sunucudan::OnayIste{o.kimlik, o.ad, o.numara};
}

std::optional<Sunucudan> host_iletisi(const HostOlayi& o) {
  if (const auto* b = o.al<HostOlayi::Baglandi>()) return sunucudan::Baglandi{b->ad, b->numara};
  if (o.al<HostOlayi::Bitti>()) return sunucudan::Bitti{};
  return std::nullopt;  // şifre değişimi ve yeniden başlatma kanala gitmez
}

Gorev<Sunucudan> havuzda_isle(HostDurumu& host, Istemciden istek, bool yetkili, std::optional<std::string> sid,
                              const IstekKancalari& kancalar) {
  co_return istegi_isle(host, std::move(istek), yetkili, sid, kancalar);
}

// İsteği işler: yanıt ya da (düşen istekte) yok.
Gorev<std::optional<Sunucudan>> istegi_karsila(Konusma& k, Istemciden istek) {
  if (std::holds_alternative<istemciden::Tepsi>(istek)) {
    if (k.baska_oturum) co_return std::nullopt;
    if (!k.tepsi_mi) {
      k.tepsi_mi = true;
      k.host.onaylar->gosteren_ekle();
      co_return std::nullopt;
    }
  }
  if (std::holds_alternative<istemciden::OnayYanit>(istek) && (k.baska_oturum || !k.tepsi_mi)) co_return std::nullopt;
  // İstek işleri dosyaya yazar ya da bir alt süreci bekler: engelleyen işlerin havuzunda.
  Sunucudan yanit = co_await asio::co_spawn(
      k.ayar->bloklu, havuzda_isle(k.host, std::move(istek), k.yetkili, k.kullanici_sid, k.ayar->kancalar),
      asio::use_awaitable);
  k.son_durum.reset();
  co_return yanit;
}

// Satırları sırayla, her birini bütün olarak yazar. Süresi içinde yazılamayan (okumayan) istemcinin
// bağlantısı kapatılır.
Gorev<bool> yaz(Konusma& k, const std::vector<Sunucudan>& giden) {
  std::string satir;
  satir.reserve(128);
  for (const auto& ileti : giden) {
    satir = sunucudan_yaz(ileti);
    satir += '\n';
    k.yazma_bekcisi.expires_after(k.ayar->yazma_siniri);
    k.yazma_bekcisi.async_wait([&k](asio::error_code hk) {
      if (!hk) k.baglanti.close(hk);
    });
    auto [hk, n] = co_await asio::async_write(k.baglanti, asio::buffer(satir), as_tuple(asio::use_awaitable));
    k.yazma_bekcisi.cancel();
    if (hk) co_return false;
  }
  co_return true;
}

// Okuyucu: satırları okuyup isteklere çevirir ve konuşmayı uyandırır. İşlenmeyi bekleyen istek
// çoksa durur (istemci sunucunun belleğini istekle dolduramaz).
Gorev<void> istekleri_oku(std::shared_ptr<Konusma> k) {
  std::vector<char> tampon(8192);
  while (!k->bitti) {
    if (k->istekler.size() >= BEKLEYEN_ISTEK_SINIRI) {
      k->okuma_zili.expires_at(asio::steady_timer::time_point::max());
      (void)co_await k->okuma_zili.async_wait(as_tuple(asio::use_awaitable));
      continue;
    }
    auto [hk, n] = co_await k->baglanti.async_read_some(asio::buffer(tampon), as_tuple(asio::use_awaitable));
    if (hk || n == 0) break;
    k->bolucu.ekle(std::string_view(tampon.data(), n), [&](std::string_view satir) {
      // Okunamayan satır yanıtsız düşer.
      if (auto i = istemciden_json_oku(satir)) k->istekler.push_back(std::move(*i));
    });
    k->zil.cancel();
  }
  k->okuma_bitti = true;
  k->zil.cancel();
}

Gorev<void> istemciyle_konus(std::shared_ptr<Konusma> k) {
  auto sonraki = std::chrono::steady_clock::now();  // ilk tur hemen
  for (;;) {
    std::optional<Sunucudan> ileti;
    bool tur = false;
    // Tepsi olmayanın onay olayları bırakılır: sonradan tepsi olsa da eski isteği görmez.
    while (!k->tepsi_mi && k->onay_olaylari->hemen_al()) {
    }
    if (!k->istekler.empty()) {
      Istemciden istek = std::move(k->istekler.front());
      k->istekler.pop_front();
      k->okuma_zili.cancel();
      ileti = co_await istegi_karsila(*k, std::move(istek));
      tur = true;
    } else if (auto o = k->tepsi_mi ? k->onay_olaylari->hemen_al() : std::nullopt) {
      ileti = onay_iletisi(*o);
      tur = true;
    } else if (auto h = k->host_olaylari->hemen_al()) {
      ileti = host_iletisi(*h);
      tur = true;
    } else if (std::chrono::steady_clock::now() >= sonraki) {
      sonraki = std::chrono::steady_clock::now() + k->ayar->durum_araligi;
      tur = true;
    }
    if (!tur) {
      // Akış bitti ve okunmuş istek kalmadı.
      if (k->okuma_bitti) break;
      // Uyandıran: yeni istek, yeni olay ya da bir sonraki durum turu.
      k->zil.expires_at(sonraki);
      (void)co_await k->zil.async_wait(as_tuple(asio::use_awaitable));
      continue;
    }
    std::vector<Sunucudan> giden;
    if (ileti) giden.push_back(std::move(*ileti));
    Durum d = durum_olustur(k->host);
    if (!k->son_durum || !(*k->son_durum == d)) {
      giden.emplace_back(d);
      k->son_durum = std::move(d);
    }
    if (!giden.empty() && !co_await yaz(*k, giden)) break;
  }
  k->bitti = true;
  k->okuma_zili.cancel();
  asio::error_code hk;
  k->baglanti.close(hk);
}

// Bağlanan istemcinin oturumuna bakar; kabul ederse konuşur, etmezse bağlantı hemen kapanır.
Gorev<void> istemciyi_karsila(Soket baglanti, std::optional<platform::UcKimligi> kimlik, HostDurumu host,
                              std::uint32_t host_oturumu, std::shared_ptr<Yayin<HostOlayi>> olaylar,
                              std::shared_ptr<const BoruSunucuAyari> ayar, std::shared_ptr<RetKaydi> ret) {
  // Süreci okunamayan istemci yönetici değildir, oturumu da bilinmez.
  const bool yetkili = kimlik && kimlik->hesap == 0;
  const std::uint32_t oturum = kimlik ? hesabin_oturumu(oturum_tablosunu_oku(), kimlik->hesap) : OTURUM_YOK;
  if (oturum != host_oturumu && !yetkili) {
    reddi_yaz(ret, fmt::format("başka oturumdan yetkisiz bağlantı reddedildi ({})", oturum), baglanti.get_executor());
    co_return;
  }
  auto strand = asio::make_strand(baglanti.get_executor());
  auto k = std::make_shared<Konusma>(strand, std::move(baglanti));
  k->host = std::move(host);
  k->ayar = std::move(ayar);
  k->baska_oturum = oturum != host_oturumu;
  k->yetkili = yetkili;
  if (kimlik) k->kullanici_sid = belirtec_sid_metni(Belirtec{kimlik->hesap});
  k->host_olaylari = olaylar->abone_ol();
  k->onay_olaylari = k->host.onaylar->onay_olaylarina_abone_ol();
  k->host_olaylari->uyandirici_kur(uyandirici(k));
  k->onay_olaylari->uyandirici_kur(uyandirici(k));
  asio::co_spawn(strand, istekleri_oku(k), asio::detached);
  co_await asio::co_spawn(strand, istemciyle_konus(k), asio::use_awaitable);
}

// Kimliği okunamayan bağlantıların ortak hesabı.
constexpr std::uint32_t HESAP_BILINMIYOR = UINT32_MAX;
// Bir hesabın aynı anda en çok bu kadar bağlantısı olur (karşılanmayı bekleyen ve konuşan); fazlası
// alınır alınmaz kapatılır: bir hesabın bağlanma döngüsü ötekilerin yerini tüketemez.
constexpr std::size_t HESAP_BASINA_ISTEMCI = 32;
// Bir turda kabul kuyruğundan en çok bu kadar bağlantı alınır; ardından hesapların sıradaki
// bağlantıları karşılanır ve aynı iş parçacığındaki öteki işler çalışabilir.
constexpr int TUR_BASINA_KABUL = 64;
// Son sınır aşımından bu kadar sonra kabul kuyruğu olağan boyuna döner.
constexpr auto SEL_SONU = std::chrono::seconds(1);
// Sel sürerken kabul turlarının aralığı (tur başına en çok TUR_BASINA_KABUL bağlantı).
constexpr auto SEL_TUR_ARALIGI = std::chrono::milliseconds(2);

// Kabul edilmiş, karşılanmayı bekleyen bağlantılar: hesap başına bir sıra; hesaplar sırayla birer
// bağlantıyla karşılanır (bir hesabın bağlantı seli ötekilerin önüne geçemez). Yalnız kapının
// strand'inde kullanılır.
struct Kapi {
  struct Bekleyen {
    Soket baglanti;
    std::optional<platform::UcKimligi> kimlik;
  };
  struct Hesap {
    std::deque<Bekleyen> bekleyen;
    std::size_t konusan = 0;
  };
  explicit Kapi(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
  asio::strand<asio::any_io_executor> strand;
  std::unordered_map<std::uint32_t, Hesap> hesaplar;
  std::deque<std::uint32_t> sira;  // bekleyen bağlantısı olan hesaplar, karşılanma sırasıyla
  std::size_t toplam = 0;          // bütün bekleyen ve konuşan bağlantılar
};

// Konuşması biten bağlantının yeri (kapının strand'inde).
void yer_birak(Kapi& kapi, std::uint32_t hesap) {
  --kapi.toplam;
  auto h = kapi.hesaplar.find(hesap);
  if (h == kapi.hesaplar.end()) return;
  --h->second.konusan;
  if (h->second.konusan == 0 && h->second.bekleyen.empty()) kapi.hesaplar.erase(h);
}

// Kabul kuyruğundaki bağlantıları (en çok bir tur) alır ve hesaplarının sırasına koyar; hesabının
// ya da kanalın sınırını aşan bağlantı hemen kapanır. Kapatılanların sayısı; dinleyen soket
// bozulduysa hata.
Sonuc<std::size_t> kuyrugu_al(Kapi& kapi, int dinleyen, const asio::any_io_executor& ex) {
  std::size_t kapatilan = 0;
  for (int i = 0; i < TUR_BASINA_KABUL; ++i) {
    auto s = platform::bekleyen_baglantiyi_al(dinleyen);
    if (!s) return std::move(s).hata();
    if (*s < 0) break;
    // Kimliğe bakmak ucuzdur (çekirdeğin sakladığı); oturuma bakmak karşılanırken, sırayla.
    const auto kimlik = platform::uc_kimligi(*s);
    const std::uint32_t hesap = kimlik ? kimlik->hesap : HESAP_BILINMIYOR;
    auto [h, yeni] = kapi.hesaplar.try_emplace(hesap);
    if (kapi.toplam >= EN_COK_ISTEMCI ||
        h->second.bekleyen.size() + h->second.konusan >= HESAP_BASINA_ISTEMCI) {
      platform::soket_kapat(*s);
      ++kapatilan;
      if (yeni) kapi.hesaplar.erase(h);
      continue;
    }
    Soket baglanti(ex);
    asio::error_code hk;
    baglanti.assign(asio::local::stream_protocol(), *s, hk);
    if (hk) {
      platform::soket_kapat(*s);
      if (yeni) kapi.hesaplar.erase(h);
      continue;
    }
    if (h->second.bekleyen.empty()) kapi.sira.push_back(hesap);
    h->second.bekleyen.push_back({std::move(baglanti), kimlik});
    ++kapi.toplam;
  }
  return kapatilan;
}

Gorev<void> kapiyi_ac(std::shared_ptr<Kapi> kapi, asio::any_io_executor ex, platform::BoruDinleyicisi dinleyici,
                      HostDurumu durum, std::uint32_t oturum, std::shared_ptr<Yayin<HostOlayi>> olaylar,
                      BoruSunucuAyari ayar) {
  asio::local::stream_protocol::acceptor kabul(kapi->strand);
  asio::error_code hk;
  kabul.assign(asio::local::stream_protocol(), dinleyici.soket, hk);
  if (hk) {
    platform::soket_kapat(dinleyici.soket);
    kanal_acilamadi(hk.message());
    co_return;
  }
  const auto ayar_payi = std::make_shared<const BoruSunucuAyari>(std::move(ayar));
  auto ret = std::make_shared<RetKaydi>();
  ret->durum.ile([&](RetKaydi::Durum& d) { d.gunluk = RetGunlugu(ayar_payi->ret_gunlugu); });
  ret->yaz = ayar_payi->gunluk ? ayar_payi->gunluk : standart_hataya_yaz;
  kabul.non_blocking(true, hk);
  bool kisa = false;
  std::chrono::steady_clock::time_point son_asim;
  asio::steady_timer tur_zili(kapi->strand);
  for (;;) {
    if (kisa) {
      // Sel sürerken turlar aralıklıdır: selin bağlanmaları kısa kuyrukta bekler, kanal bir işlemciyi
      // onlarla doldurmaz; yeni bağlanan yine en çok kısa kuyruk kadar bağlantının ardından alınır.
      tur_zili.expires_after(SEL_TUR_ARALIGI);
      (void)co_await tur_zili.async_wait(as_tuple(asio::use_awaitable));
    } else if (kapi->sira.empty()) {
      auto [bekleme] = co_await kabul.async_wait(asio::socket_base::wait_read, as_tuple(asio::use_awaitable));
      if (bekleme) {
        kanal_acilamadi(bekleme.message());
        co_return;
      }
    } else {
      // Karşılanmayı bekleyen var: aynı iş parçacığındaki öteki işlere sıra verilir, sonra kuyruğa
      // yeniden bakılır.
      co_await asio::post(kapi->strand, asio::use_awaitable);
    }
    auto kapatilan = kuyrugu_al(*kapi, kabul.native_handle(), ex);
    if (!kapatilan) {
      kanal_acilamadi(kapatilan.hata().mesaj);
      co_return;
    }
    // Bir hesap sınırını aştıkça (bağlantı seli) kuyruk kısadır; sel bitince olağan boyuna döner.
    const auto simdi = std::chrono::steady_clock::now();
    if (*kapatilan > 0) {
      reddi_yaz(ret, fmt::format("bağlantı sınırını aşan {} bağlantı kapatıldı", *kapatilan), ex);
      son_asim = simdi;
      if (!kisa) platform::kabul_kuyrugunu_kisalt(kabul.native_handle(), kisa = true);
    } else if (kisa && simdi - son_asim > SEL_SONU) {
      platform::kabul_kuyrugunu_kisalt(kabul.native_handle(), kisa = false);
    }
    // Bekleyen bağlantısı olan her hesaptan bir bağlantı karşılanır.
    for (std::size_t n = kapi->sira.size(); n > 0; --n) {
      const std::uint32_t hesap = kapi->sira.front();
      kapi->sira.pop_front();
      auto& h = kapi->hesaplar[hesap];
      Kapi::Bekleyen b = std::move(h.bekleyen.front());
      h.bekleyen.pop_front();
      if (!h.bekleyen.empty()) kapi->sira.push_back(hesap);
      ++h.konusan;
      auto bitince = [kapi, hesap](std::exception_ptr) {
        asio::post(kapi->strand, [kapi, hesap] { yer_birak(*kapi, hesap); });
      };
      asio::co_spawn(ex, istemciyi_karsila(std::move(b.baglanti), b.kimlik, durum, oturum, olaylar, ayar_payi, ret),
                     std::move(bitince));
    }
  }
}

}  // namespace

Gorev<void> boruyu_dinle(HostDurumu durum, std::shared_ptr<Yayin<HostOlayi>> olaylar, BoruSunucuAyari ayar) {
  const std::uint32_t oturum = oturum_kimligi();
  auto dinleyici = platform::boru_dinle(oturum);
  // Dinleyicinin kuyruğu bağlantıları şimdiden alır: tepsi başlatılabilir.
  boru_hazir_bildir();
  if (!dinleyici) {
    kanal_acilamadi(dinleyici.hata().mesaj);
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto kapi = std::make_shared<Kapi>(asio::make_strand(ex));
  // Kabul kapının strand'inde; bağlantılar işçilerin yürütücüsünde konuşur.
  co_await asio::co_spawn(kapi->strand, kapiyi_ac(kapi, ex, *std::move(dinleyici), std::move(durum), oturum,
                                                  std::move(olaylar), std::move(ayar)),
                          asio::use_awaitable);
}

}  // namespace kestrova
