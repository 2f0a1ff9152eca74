// Ekran yolu, yan yana: hostumuz bir Xvfb ekranında (karo ve H.264 kipinde) ve — `betikler/kur.sh
// --olcum` TigerVNC'yi kurduysa — iki karşılaştırma: kendisi X sunucusu olan, çizim işlemlerini
// gören Xvnc ve hostumuz gibi var olan bir ekranı (Xvfb) kazıyan x0vncserver, ikisi de vncviewer
// (Tight) ile; aynı 1920 × 1080 iş yükünde (`../shared/bench/workload.sh`: boşta, yazı, kaydırma,
// video), aynı turda, sırayla dönüşümlü.
//
// Her sistem için: host ekranı (bizde ve x0vncserver'da Xvfb, Xvnc'de kendisi), görüntüleyicinin
// kendi Xvfb ekranı, geri döngüde bağlı kalan bir görüntüleyici (bizim `baglan` penceremiz ya da
// vncviewer) ve ikisinin arasında baytları sayan bir aktarıcı. Faz başına: host → görüntüleyici
// bayt/sn, görüntüleyici penceresinin resim alanındaki çizimler/sn (görüntüleyici ekranının
// XDamage'ı) ve gelen kareler/sn (önceki hasardan en az 8 ms sonra gelen hasar yeni bir kare; bir
// kareyi birkaç dikdörtgenle çizen sistem tek sayılır) ile bunun iş yükünün kaynak hızına oranı
// (yazı 10 harf/sn, kaydırma 20 adım/sn, video 30 kare/sn: "kare/kaynak karesi"), işlemci: host,
// hostun X sunucusu (Xvnc'de ikisi tek süreç), görüntüleyici ve görüntüleyicinin X sunucusu. Yazıda
// harf başına bayt, yük olarak ve IP ile UDP/TCP başlıklarıyla (hostun gönderdiği datagramlar ya da
// TCP kesimleri, yalnız onay taşıyanlar da). H.264 kipinde aşama satırlarının başında hostun
// kullandığı kodlayıcı yazılır. Sonra camdan cama gecikme (host ekranında bir renk lekesi değişir,
// görüntüleyicinin resminde görünene dek) p50/p99 ve bağlanma süresi (görüntüleyicinin
// başlatılmasından bütün ilk resmin görünmesine) ve bizim sistemlerimizde bağlanmanın adım adım dökümü
// (host ile görüntüleyicinin zaman izinden). 4K'da (3840 × 2160) boşta ve video fazı da ölçülür.
//
// Tablo: her ölçünün turlardaki ortancası ve yayılımı (en az–en çok); oranlar her turun kendi
// oranlarının ortancasıdır (aynı turda ölçülenler karşılaştırılır), yanında yayılımıyla.
//
// Ortam: KESTROVA_OLCUM_KISA=1 kısa tur (CI): yalnız kendi sistemlerimiz (karşılaştırmalar ancak
// KESTROVA_OLCUM_SISTEM ile istenirse), tek tur, 1 sn'lik fazlar, H.264 kipinde yalnız video, birkaç
// camdan cama örneği ve (karo kipinde) tek bağlanma; amaç ölçümün çalıştığını görmek.
// KESTROVA_OLCUM_TUR tur sayısı (3); KESTROVA_OLCUM_SURE
// faz süresi, sn (10); KESTROVA_OLCUM_4K=0 4K'yı atlar; KESTROVA_IS_YUKU iş yükü betiğinin yolu;
// KESTROVA_OLCUM_SISTEM "karo,h264,xvnc,x0vnc" alt kümesi ("tigervnc" ikisi); KESTROVA_OLCUM_FAZ
// "bos,yazi,kaydirma,video" alt kümesi; KESTROVA_OLCUM_ONCEKI=program aynı turlarda bir başka
// kestrova programını da karo kipinde (KESTROVA_OLCUM_ONCEKI_KIP=h264: H.264 kipinde) ölçer (önceki/yeni yan yana);
// H.264 kipinde host aşama sürelerini yazar (KESTROVA_OLCUM_H264), faz başına aşama satırları; KESTROVA_OLCUM_PAKETLER=dosya aktarıcıdan geçen her UDP
// datagramını dosyaya yazar. Paylaşılan makinede ölçüm bir çekirdek kümesine bağlanarak
// çalıştırılır (`taskset -c 2-9 …`; alt süreçler kümeyi kalıtır).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/ortak/aktarici.hpp"
#include "bench/ortak/olcum.hpp"
#include "bench/ortak/surecler.hpp"
#include "bench/ortak/x_gozlem.hpp"

namespace kestrova::olcum {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr std::uint32_t IS_YUKU_ZEMINI = 0x2E5A88;  // workload.sh'nin xsetroot rengi
constexpr std::uint32_t KALIBRASYON = 0x00C800;
constexpr std::uint32_t LEKE_A = 0xFF0000;
constexpr std::uint32_t LEKE_B = 0x0000FF;
constexpr std::uint32_t LEKE_BAGLANTI = 0xFFFF00;
constexpr int LEKE_KENARI = 240;
constexpr int TOLERANS = 56;  // kayıplı kodlamalarda düz renk birkaç birim kayar
const char* const SIFRE = "olcum-sifresi-1";

// Xvnc: kendisi X sunucusu olan VNC sunucusu; X0: var olan bir ekranı kazıyan x0vncserver; Onceki:
// başka bir kestrova programı (KESTROVA_OLCUM_ONCEKI, örneğin değişiklikten önceki derleme) karo kipinde.
enum class Sistem { Karo, H264, Xvnc, X0, Onceki };

// KESTROVA_OLCUM_ONCEKI_KIP=h264: önceki program H.264 kipinde koşar (adı da öyle yazılır).
bool onceki_h264_kipi() {
  const char* k = std::getenv("KESTROVA_OLCUM_ONCEKI_KIP");
  return k && std::string(k) == "h264";
}

const char* sistem_adi(Sistem s) {
  switch (s) {
    case Sistem::Karo: return "kestrova-karo";
    case Sistem::H264: return "kestrova-h264";
    case Sistem::Xvnc: return "xvnc";
    case Sistem::X0: return "x0vnc";
    case Sistem::Onceki: return onceki_h264_kipi() ? "önceki-h264" : "önceki-karo";
  }
  return "?";
}

bool vnc_mi(Sistem s) { return s == Sistem::Xvnc || s == Sistem::X0; }

// x0vncserver'ın kendisi (Debian'da `x0vncserver` onu başlatan bir betiktir).
std::string x0_programi() { return program_var_mi("X0tigervnc") ? "X0tigervnc" : "x0vncserver"; }

double ms(Saat::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int tam_sayi_ortami(const char* ad, int varsayilan) {
  const char* d = std::getenv(ad);
  if (!d || !*d) return varsayilan;
  return std::atoi(d);
}

struct Ayarlar {
  int tur = 3;
  int faz_sn = 10;
  int g2g_ornek = 40;
  int baglanti_deneme = 5;
  bool dort_k = true;
  bool kisa = false;
  fs::path program;
  fs::path onceki_program;
  bool onceki_h264 = false;  // KESTROVA_OLCUM_ONCEKI_KIP=h264: önceki program H.264 kipinde
  fs::path is_yuku;
  std::vector<Sistem> sistemler;
  std::vector<std::string> fazlar;
};

// Bir fazın ölçüsü. İşlemciler bir çekirdeğin yüzdesidir.
struct FazOlcusu {
  double sure = 0;
  double bayt_sn = 0;
  double baslikli_bayt_sn = 0;  // IP ve UDP/TCP başlıklarıyla
  double guncelleme_sn = 0;
  double kare_sn = 0;  // görüntüleyiciye gelen kareler (EkranGozlemcisi::kare_sayisi)
  double host = 0;
  double host_x = 0;
  double goruntuleyici = 0;
  double goruntuleyici_x = 0;
  double host_toplam() const { return host + host_x; }
  std::map<std::string, double> asamalar;  // H.264 kipinde hostun aşama ölçümü (h264_asamalari)
  std::string kodlayici;  // H.264 kipinde kareleri kodlayan kodlayıcı (aşama dosyasından)
};

struct Anlik {
  Saat::time_point an;
  double host = 0, host_x = 0, goruntuleyici = 0, goruntuleyici_x = 0;
  std::uint64_t bayt = 0, baslik_bayti = 0, guncelleme = 0, kare = 0;
  std::string h264_asamalari;  // hostun aşama dosyası (KESTROVA_OLCUM_H264), H.264 kipinde
};

// Hostun H.264 aşama dosyasından iki okuma arasındaki fark (cekirdek/oturum/asama_olcumu.hpp):
// aşamalarda geçen işlemci, hostun kendi saatine göre bir çekirdeğin yüzdesi olarak, ve kare
// başına (kodlayıcıya verilen kare) yakalama, dönüşüm, kodlayıcının kendi çağrısı ve döngü dışındaki
// iş parçacıkları (çerçeve göndericisi, taşıma: paketleme ve gönderme). Satır adları `h264_asama_adlari`.
std::map<std::string, double> asama_dosyasi(const std::string& metin) {
  std::map<std::string, double> m;
  std::istringstream g(metin);
  for (std::string satir; std::getline(g, satir);) {
    std::istringstream sg(satir);
    std::vector<std::string> p;
    for (std::string x; sg >> x;) p.push_back(x);
    if (p.size() == 4 && p[0] == "asama") {
      m[p[1] + ".duvar"] = std::atof(p[2].c_str());
      m[p[1] + ".islemci"] = std::atof(p[3].c_str());
      continue;
    }
    for (std::size_t i = p.size() % 2; i + 1 < p.size(); i += 2) m[p[i]] = std::atof(p[i + 1].c_str());
  }
  return m;
}

// Aşama dosyasındaki kodlayıcı adı ("kodlayici_adi OpenH264"); yoksa boş.
std::string kodlayici_adi_oku(const std::string& metin) {
  std::istringstream g(metin);
  for (std::string satir; std::getline(g, satir);) {
    if (satir.starts_with("kodlayici_adi ")) return satir.substr(14);
  }
  return {};
}

const std::vector<std::string>& h264_asama_adlari() {
  static const std::vector<std::string> v = {
      "h264 kare/sn",        "h264 yakalama %",     "h264 küçültme %",         "h264 dönüşüm %",
      "h264 kodlama çağrısı %", "h264 teslim %",     "h264 döngü %",            "h264 diğer iş parçacıkları %",
      "h264 dönüşüm ms/kare", "h264 kodlama ms/kare", "h264 yakalanan/sn",     "h264 atlanan/sn",
      "h264 yakalama ms/kare", "h264 diğer iş parçacıkları ms/kare", "h264 bekleme ms/kare",
      "h264 pencere bekleme ms/kare", "h264 pencere dolu/sn", "h264 bayat/sn"};
  return v;
}

std::map<std::string, double> h264_asamalari(const std::string& bas_metni, const std::string& son_metni) {
  std::map<std::string, double> r;
  if (bas_metni.empty() || son_metni.empty()) return r;
  auto bas = asama_dosyasi(bas_metni), son = asama_dosyasi(son_metni);
  auto d = [&](const char* ad) { return son[ad] - bas[ad]; };
  const double sure = d("sure"), kare = d("yakalanan") + d("tazeleme");
  if (sure <= 0) return r;
  const auto& a = h264_asama_adlari();
  auto yuzde = [&](double ns) { return 100 * ns / sure; };
  r[a[0]] = d("kodlanan") / (sure / 1e9);
  r[a[1]] = yuzde(d("yakalama.islemci"));
  r[a[2]] = yuzde(d("olcekleme.islemci"));
  r[a[3]] = yuzde(d("cevirme"));
  r[a[4]] = yuzde(d("kodlama"));
  r[a[5]] = yuzde(d("teslim.islemci"));
  r[a[6]] = yuzde(d("dongu"));
  r[a[7]] = yuzde(d("surec") - d("dongu"));
  if (kare > 0) {
    r[a[8]] = d("cevirme") / kare / 1e6;
    r[a[9]] = d("kodlama") / kare / 1e6;
    r[a[12]] = d("yakalama.islemci") / kare / 1e6;
    r[a[13]] = (d("surec") - d("dongu")) / kare / 1e6;
  }
  // Gönderilen kare başına duvar süresi: kare aralığının kalanı ve dolu pencere (onay) beklemesi
  // (eski programlarda ikisi birlikte "bekleme" satırındadır).
  if (const double gonderilen = d("kodlanan"); gonderilen > 0) {
    r[a[14]] = (d("bekleme.duvar") + d("pencere_bekleme.duvar")) / gonderilen / 1e6;
    r[a[15]] = d("pencere_bekleme.duvar") / gonderilen / 1e6;
  }
  r[a[16]] = d("pencere_dolu") / (sure / 1e9);
  r[a[17]] = d("bayat") / (sure / 1e9);
  r[a[10]] = d("yakalanan") / (sure / 1e9);
  r[a[11]] = d("atlanan") / (sure / 1e9);
  return r;
}

// --- Bağlanma dökümü ---
// Hostumuz ve görüntüleyicimiz KESTROVA_OLCUM_ZAMAN_IZI dosyasına adımlarının monoton saat
// damgalarını yazar (cekirdek/tel/olcum_izi.hpp); her bağlanmadan önce dosya boşaltılır, ölçümün
// kendi başlatma anı ("o.baslatma") ve resmin görüldüğü an ("o.resim_goruldu") de yazılır. Adımların
// başlatmadan beri geçen süreleri sistem başına bütün turların bağlanmalarında ortancayla yazılır.
// Aynı adımdan birkaç satır olursa ilki sayılır (host bir önceki oturumdan geç kalmış satır yazmaz:
// dosya boşaltıldığında o oturum bitmiştir).
struct BaglanmaDokumu {
  std::map<std::string, double> adimlar;  // ms, başlatmadan beri
};
std::map<Sistem, std::vector<BaglanmaDokumu>>& baglanma_dokumleri() {
  static std::map<Sistem, std::vector<BaglanmaDokumu>> d;
  return d;
}

long long monoton_us(Saat::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

void zaman_izine_yaz(const fs::path& dosya, const char* adim, Saat::time_point t) {
  std::ofstream(dosya, std::ios::app) << adim << ' ' << monoton_us(t) << '\n';
}

void zaman_izini_sifirla(const fs::path& dosya) { std::ofstream(dosya, std::ios::trunc); }

void baglanma_dokumunu_al(Sistem s, const fs::path& dosya, Saat::time_point t0, Saat::time_point t1) {
  zaman_izine_yaz(dosya, "o.resim_goruldu", t1);
  BaglanmaDokumu d;
  std::ifstream f(dosya);
  std::string adim;
  long long us = 0;
  while (f >> adim >> us) d.adimlar.emplace(adim, static_cast<double>(us - monoton_us(t0)) / 1000.0);
  baglanma_dokumleri()[s].push_back(std::move(d));
}

// Adımlar akış sırasıyla: süreç ve pencere sistemi, bağlantı ve kanıt, hostun ilk resmi,
// görüntüleyicinin ilk resmi.
void baglanma_dokumunu_yaz() {
  const auto& hepsi = baglanma_dokumleri();
  if (hepsi.empty()) return;
  static const std::vector<std::pair<const char*, const char*>> adimlar = {
      {"ana", "süreç: main"},
      {"g.komut", "görüntüleyici komutu"},
      {"g.pencere_sistemi_aciliyor", "pencere sistemi açılıyor"},
      {"g.pencere_sistemi", "pencere sistemi açıldı (SDL_Init)"},
      {"g.pencere_gosterildi", "pencere kuruldu, gösterildi"},
      {"g.yuzey_kuruldu", "pencere yüzeyi"},
      {"g.quic_kuruldu", "QUIC el sıkışması bitti"},
      {"h.baglanti_kabul", "host: bağlantı kabul"},
      {"h.kontrol_akisi", "host: kontrol akışı"},
      {"g.host_merhabasi", "hostun merhabası geldi"},
      {"h.sifre_kanitlandi", "host: şifre kanıtlandı (SPAKE2)"},
      {"g.sifre_kanitlandi", "görüntüleyici: host kanıtı doğrulandı"},
      {"h.oturum_basladi", "host: oturum başladı"},
      {"g.kabul_edildi", "görüntüleyici: kabul alındı"},
      {"h.uretim_basladi", "host: resim iş parçacığı başladı"},
      {"h.ilk_yakalama", "host: ilk yakalama"},
      {"h.ilk_kare_islendi", "host: ilk kare özetlendi"},
      {"h.ilk_plan", "host: ilk plan, karolar kodlandı"},
      {"h.ilk_kodlama", "host: ilk güncelleme dizildi"},
      {"h.acilis_gonderildi", "host: açılış iletileri gitti"},
      {"h.ilk_parca_gondericide", "host: ilk parça göndericide"},
      {"h.ilk_parca_akista", "host: ilk parça akışta"},
      {"g.alma_basladi", "görüntüleyici: alma döngüsü"},
      {"g.ilk_parca", "görüntüleyici: ilk parça"},
      {"g.ilk_karo_uygulandi", "görüntüleyici: ilk güncelleme çözüldü"},
      {"g.ilk_resim_verildi", "görüntüleyici: resim pencereye verildi"},
      {"g.ilk_resim_olayi", "pencere: resim olayı"},
      {"g.ilk_sunum", "pencere: ilk sunum"},
      {"o.resim_goruldu", "ölçüm: resim görüldü"},
  };
  auto orta = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  fmt::print("\nbağlanma dökümü: görüntüleyicinin başlatılmasından beri ms, ortanca (bağlanma sayısı)\n");
  std::string bas = fmt::format("  {:<44}", "adım");
  for (const auto& [s, v] : hepsi) bas += fmt::format(" {:>18}", fmt::format("{} ({})", sistem_adi(s), v.size()));
  fmt::print("{}\n", bas);
  for (const auto& [ad, aciklama] : adimlar) {
    std::string satir = fmt::format("  {:<44}", aciklama);
    bool var = false;
    for (const auto& [s, v] : hepsi) {
      std::vector<double> d;
      for (const auto& b : v)
        if (auto it = b.adimlar.find(ad); it != b.adimlar.end()) d.push_back(it->second);
      var = var || !d.empty();
      satir += d.empty() ? fmt::format(" {:>18}", "—") : fmt::format(" {:>18.1f}", orta(d));
    }
    if (var) fmt::print("{}\n", satir);
  }
}

// Bir sistemin bir oturumu: ekranlar, host, aktarıcı, görüntüleyici.
class Deneme {
 public:
  Deneme(const Ayarlar& a, Sistem s, int w, int h) : a_(a), s_(s), w_(w), h_(h) {}
  ~Deneme() {
    goruntuleyiciyi_kapat();
    host_.bitir(SIGTERM, 3000ms);
    std::error_code hk;
    if (!klasor_.empty()) fs::remove_all(klasor_, hk);
  }

  std::optional<std::string> kur() {
    char sablon[] = "/tmp/kestrova-ekran-olcum-XXXXXX";
    if (!::mkdtemp(sablon)) return "geçici klasör açılamadı";
    klasor_ = sablon;
    ::setenv("KESTROVA_OLCUM_ZAMAN_IZI", (klasor_ / "zaman-izi").c_str(), 1);  // bağlanma dökümü
    fs::create_directories(klasor_ / "h" / "ev");
    fs::create_directories(klasor_ / "v" / "ev");
    const std::string boy = fmt::format("{}x{}", w_, h_);
    if (s_ == Sistem::Xvnc) {
      vnc_kapi_ = bos_tcp_kapisi();
      auto x = XSunucusu::baslat({"Xvnc", "-geometry", boy, "-depth", "24", "-rfbport", std::to_string(vnc_kapi_),
                                  "-SecurityTypes", "None", "-localhost", "-nolisten", "tcp", "-noreset"},
                                 (klasor_ / "xvnc.log").string());
      if (!x) return "Xvnc başlatılamadı";
      host_x_ = std::move(*x);
    } else {
      auto x = XSunucusu::baslat({"Xvfb", "-screen", "0", boy + "x24", "-nolisten", "tcp", "-noreset"});
      if (!x) return "Xvfb başlatılamadı";
      host_x_ = std::move(*x);
    }
    // Görüntüleyici ekranı: vncviewer resmi bire bir gösterir, sığsın diye host ekranından büyük.
    const std::string vboy = vnc_mi(s_) ? fmt::format("{}x{}x24", w_, h_ + 120) : "1920x1200x24";
    auto vx = XSunucusu::baslat({"Xvfb", "-screen", "0", vboy, "-nolisten", "tcp", "-noreset"});
    if (!vx) return "görüntüleyici Xvfb'si başlatılamadı";
    goruntuleyici_x_ = std::move(*vx);

    if (!vnc_mi(s_)) {
      if (auto h = kestrova_host_kur()) return h;
      aktarici_udp_ = std::make_unique<UdpAktarici>(host_kapi_);
      if (!aktarici_udp_->hazir()) return "UDP aktarıcısı kurulamadı";
    } else {
      if (s_ == Sistem::X0) {
        if (auto h = x0_kur()) return h;
      }
      if (!tcp_kapisi_bekle(vnc_kapi_, 20s)) return "VNC sunucusu bağlantı kabul etmedi";
      aktarici_tcp_ = std::make_unique<TcpAktarici>(vnc_kapi_);
      if (!aktarici_tcp_->hazir()) return "TCP aktarıcısı kurulamadı";
    }
    boyayici_ = EkranBoyayici::ac(host_x_.ekran());
    gozlemci_ = EkranGozlemcisi::ac(goruntuleyici_x_.ekran());
    if (!boyayici_ || !gozlemci_) return "X ekranlarına bağlanılamadı";
    return kalibre_et();
  }

  Sistem sistem() const { return s_; }
  int faz_karakteri(int sn) const { return sn * 10; }  // workload.sh: saniyede 10 harf

  std::optional<FazOlcusu> faz(const std::string& ad, int sn) {
    const fs::path fifo = klasor_ / "kanca.fifo";
    const fs::path kanca = klasor_ / "kanca.sh";
    std::error_code hk;
    fs::remove(fifo, hk);
    if (::mkfifo(fifo.c_str(), 0600) != 0) return std::nullopt;
    {
      std::ofstream k(kanca);
      k << "#!/bin/sh\necho \"$1\" > '" << fifo.string() << "'\n";
    }
    fs::permissions(kanca, fs::perms::owner_all);
    // İş yükü imleci `xdotool mousemove --sync` ile köşeye götürür; imleç zaten oradaysa xdotool
    // hareketi saniyelerce bekler (önceki faz onu orada bıraktı).
    boyayici_->imleci_koy(w_ / 2, h_ / 2);
    const int oku = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (oku < 0) return std::nullopt;
    SurecTanimi t;
    t.argv = {"bash", a_.is_yuku.string(), host_x_.ekran(), ad, std::to_string(sn)};
    t.ortam = {{"WORKLOAD_HOOK", kanca.string()}, {"HOME", (klasor_ / "h" / "ev").string()}};
    t.hata_dosyasi = (klasor_ / ("is-yuku-" + ad + ".log")).string();
    auto is = Surec::baslat(t);
    if (!is) {
      ::close(oku);
      return std::nullopt;
    }
    std::optional<Anlik> bas, son;
    std::string okunan;
    const auto sinir = Saat::now() + std::chrono::seconds(sn + 90);
    while (!son && Saat::now() < sinir) {
      char b[64];
      const ssize_t n = ::read(oku, b, sizeof b);
      if (n > 0) {
        okunan.append(b, static_cast<std::size_t>(n));
        for (std::size_t k; (k = okunan.find('\n')) != std::string::npos;) {
          const std::string satir = okunan.substr(0, k);
          okunan.erase(0, k + 1);
          if (satir == "begin") bas = anlik();
          if (satir == "end" && bas) son = anlik();
        }
        continue;
      }
      if (!is->yasiyor()) break;
      std::this_thread::sleep_for(2ms);
    }
    is->bitmesini_bekle(30s);
    ::close(oku);
    if (!bas || !son) return std::nullopt;
    return fark(*bas, *son);
  }

  // Camdan cama: host ekranının ortasındaki leke değişir, görüntüleyicide görünene dek.
  std::vector<double> camdan_cama(int adet) {
    std::vector<double> v;
    boyayici_->zemin(IS_YUKU_ZEMINI);
    std::this_thread::sleep_for(500ms);
    std::mt19937 r(7);
    for (int i = 0; i < adet; ++i) {
      const std::uint32_t renk = i % 2 == 0 ? LEKE_A : LEKE_B;
      gozlemci_->hedef_kur({{yoklama_.x, yoklama_.y, renk}}, TOLERANS);
      const GozlemAni t0 = boyayici_->doldur(leke(), renk);
      const auto t1 = gozlemci_->hedef_bekle(3000ms);
      if (t1) v.push_back(std::max(0.0, ms(*t1 - t0)));
      std::this_thread::sleep_for(std::chrono::milliseconds(150 + r() % 150));
    }
    return v;
  }

  // Bağlanma: görüntüleyicinin başlatılmasından bütün resmin (köşeler zeminde, orta lekede)
  // görünmesine.
  std::vector<double> baglanma(int adet) {
    std::vector<double> v;
    for (int i = 0; i < adet; ++i) {
      goruntuleyiciyi_kapat();
      std::this_thread::sleep_for(700ms);  // host önceki oturumu bitirsin
      boyayici_->zemin(IS_YUKU_ZEMINI);
      boyayici_->doldur(leke(), LEKE_BAGLANTI);
      std::this_thread::sleep_for(200ms);
      gozlemci_->hedef_kur(h_hedefler(0), TOLERANS);
      zaman_izini_sifirla(klasor_ / "zaman-izi");
      const auto t0 = Saat::now();
      if (!goruntuleyiciyi_baslat()) break;
      const auto t1 = gozlemci_->hedef_bekle(15000ms);
      if (t1) {
        v.push_back(ms(*t1 - t0));
        baglanma_dokumunu_al(s_, klasor_ / "zaman-izi", t0, *t1);
      } else if (std::getenv("KESTROVA_OLCUM_IZ")) {
        int w = 0, h = 0;
        const auto r = gozlemci_->kok_resmi(w, h);
        fmt::print("    bağlanma görünmedi; hedefler:");
        for (const auto& x : h_hedefler(h)) fmt::print(" ({},{})={:06x}", x.x, x.y, r[static_cast<std::size_t>(x.y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x.x)]);
        fmt::print("\n");
      }
    }
    return v;
  }

 private:
  std::vector<RenkHedefi> h_hedefler(int) const {
    // Köşelerden içeride: vncviewer penceresi her açılışta aynı yere konmayabilir (birkaç on piksel).
    return {{yoklama_.x, yoklama_.y, LEKE_BAGLANTI},
            {resim_.x + 48, resim_.y + 48, IS_YUKU_ZEMINI},
            {resim_.x + resim_.w - 49, resim_.y + resim_.h - 49, IS_YUKU_ZEMINI}};
  }

  std::vector<std::pair<std::string, std::string>> kestrova_ortami(const char* taraf) const {
    const fs::path k = klasor_ / taraf;
    std::vector<std::pair<std::string, std::string>> o = {
        {"LOCALAPPDATA", (k / "yerel").string()}, {"ProgramData", (k / "makine").string()},
        {"KESTROVA_ORTAK", (k / "ortak").string()}, {"HOME", (k / "ev").string()},
        {"XDG_CONFIG_HOME", (k / "ev" / ".config").string()}, {"XDG_DATA_HOME", (k / "ev" / ".local").string()},
        {"XDG_DOWNLOAD_DIR", (k / "ev" / "indirilenler").string()}};
    return o;
  }

  std::optional<std::string> kestrova_host_kur() {
    {
      SurecTanimi t;
      t.argv = {program().string(), "host", "--kalici-sifre-belirle", SIFRE};
      t.ortam = kestrova_ortami("h");
      t.silinecek_ortam = {"DISPLAY"};
      auto s = Surec::baslat(t);
      if (!s || !s->bitmesini_bekle(20s)) return "kalıcı şifre yazılamadı";
    }
    SurecTanimi t;
    t.argv = {program().string(), "host", "--sunucu-yok", "--port", "0"};
    t.ortam = kestrova_ortami("h");
    t.ortam.emplace_back("DISPLAY", host_x_.ekran());
    if (h264_kipi()) {
      t.ortam.emplace_back("KESTROVA_KARO", "0");
      t.ortam.emplace_back("KESTROVA_OLCUM_H264", (klasor_ / "h264-asamalari").string());
    }
    t.cikti_borusu = true;
    t.hata_dosyasi = (klasor_ / "host.err").string();
    auto s = Surec::baslat(t);
    if (!s) return "host başlatılamadı";
    host_ = std::move(*s);
    const auto adres = host_.satir_bekle("Adres", 20s);
    if (!adres) return "host adresini yazmadı";
    host_kapi_ = std::atoi(adres->substr(adres->rfind(':') + 1).c_str());
    if (!host_.satir_bekle("Bağlantı bekleniyor", 20s)) return "host hazır olmadı";
    return std::nullopt;
  }

  // x0vncserver hostun Xvfb ekranını kazır (öntanımlı ayarlarıyla: XShm, 30 ms'lik yoklama).
  std::optional<std::string> x0_kur() {
    vnc_kapi_ = bos_tcp_kapisi();
    SurecTanimi t;
    t.argv = {x0_programi(), "-display", host_x_.ekran(), "-rfbport", std::to_string(vnc_kapi_), "-SecurityTypes",
              "None", "-localhost"};
    t.ortam = {{"HOME", (klasor_ / "h" / "ev").string()}};
    t.hata_dosyasi = (klasor_ / "x0vnc.log").string();
    auto s = Surec::baslat(t);
    if (!s) return "x0vncserver başlatılamadı";
    host_ = std::move(*s);
    return std::nullopt;
  }

  bool goruntuleyiciyi_baslat() {
    SurecTanimi t;
    if (vnc_mi(s_)) {
      t.argv = {"vncviewer", "-SecurityTypes", "None", "-PreferredEncoding", "Tight",
                fmt::format("127.0.0.1::{}", aktarici_tcp_->kapi())};
      t.ortam = {{"DISPLAY", goruntuleyici_x_.ekran()}, {"HOME", (klasor_ / "v" / "ev").string()}};
    } else {
      t.argv = {program().string(), "baglan", fmt::format("127.0.0.1:{}", aktarici_udp_->kapi()), "--sifre-stdin"};
      t.ortam = kestrova_ortami("v");
      t.ortam.emplace_back("DISPLAY", goruntuleyici_x_.ekran());
      t.girdi_borusu = true;
    }
    t.hata_dosyasi = (klasor_ / "goruntuleyici.err").string();
    auto s = Surec::baslat(t);
    if (!s) return false;
    goruntuleyici_ = std::move(*s);
    if (!vnc_mi(s_)) {
      goruntuleyici_.yaz(std::string(SIFRE) + "\n");
      goruntuleyici_.girdiyi_kapat();
    }
    return true;
  }

  void goruntuleyiciyi_kapat() {
    if (goruntuleyici_.pid() <= 0) return;
    // Bizim pencere kapatma düğmesiyle kapanır: oturumu düzgün bitirir, host hemen boşalır.
    if (!vnc_mi(s_) && pencereyi_kapat(goruntuleyici_x_.ekran(), goruntuleyici_.pid()) &&
        goruntuleyici_.bitmesini_bekle(3000ms)) {
      return;
    }
    goruntuleyici_.bitir(SIGTERM, 3000ms);
  }

  const fs::path& program() const { return s_ == Sistem::Onceki ? a_.onceki_program : a_.program; }
  // Host H.264 kipinde koşar (aşama dosyası da yazılır): H.264 sistemi ve H.264 kipindeki önceki program.
  bool h264_kipi() const { return s_ == Sistem::H264 || (s_ == Sistem::Onceki && a_.onceki_h264); }

  XAlan leke() const { return {w_ / 2 - LEKE_KENARI / 2, h_ / 2 - LEKE_KENARI / 2, LEKE_KENARI, LEKE_KENARI}; }

  std::optional<std::string> kalibre_et() {
    boyayici_->zemin(KALIBRASYON);
    if (!goruntuleyiciyi_baslat()) return "görüntüleyici başlatılamadı";
    // Bütün resim kalibrasyon renginde görünene dek: alanı büyüyüp durunca tamam.
    // Kısa turda sık bakılır, alan üç bakışta değişmeyince tamam (ölçülen aralığın dışında).
    const auto ara = a_.kisa ? 150ms : 500ms;
    const int gereken = a_.kisa ? 2 : 1;
    XAlan alan;
    int ayni = 0;
    const auto sinir = Saat::now() + 20s;
    while (Saat::now() < sinir) {
      std::this_thread::sleep_for(ara);
      int w = 0, h = 0;
      const auto resim = gozlemci_->kok_resmi(w, h);
      const XAlan a = renk_alani(resim, w, h, KALIBRASYON, 8);
      if (!a.bos() && a.w == alan.w && a.h == alan.h && static_cast<double>(a.w) * a.h > 0.2 * w * h * 0.25) {
        if (++ayni >= gereken) break;
      } else {
        ayni = 0;
      }
      alan = a;
    }
    if (alan.bos()) return "görüntüleyici resmi görünmedi";
    resim_ = alan;
    gozlemci_->resim_alani(resim_);
    boyayici_->doldur(leke(), LEKE_A);
    // Leke görüntüleyicide görünene dek (kısa turda sık bakılarak).
    XAlan l;
    for (int deneme = 0; deneme < (a_.kisa ? 40 : 1) && l.bos(); ++deneme) {
      std::this_thread::sleep_for(a_.kisa ? 100ms : 800ms);
      int w = 0, h = 0;
      const auto resim = gozlemci_->kok_resmi(w, h);
      l = renk_alani(resim, w, h, LEKE_A, TOLERANS);
    }
    if (l.bos()) return "leke görüntüleyicide bulunamadı";
    yoklama_ = {l.x + l.w / 2, l.y + l.h / 2, 0};
    boyayici_->zemin(IS_YUKU_ZEMINI);
    std::this_thread::sleep_for(300ms);
    return std::nullopt;
  }

  Anlik anlik() const {
    Anlik a;
    a.an = Saat::now();
    a.host = s_ == Sistem::Xvnc ? 0 : islemci_suresi(host_.pid()).value_or(0);
    a.host_x = islemci_suresi(host_x_.pid()).value_or(0);
    a.goruntuleyici = islemci_suresi(goruntuleyici_.pid()).value_or(0);
    a.goruntuleyici_x = islemci_suresi(goruntuleyici_x_.pid()).value_or(0);
    const AktarimSayaci& sayac = aktarici_udp_ ? aktarici_udp_->sayac() : aktarici_tcp_->sayac();
    a.bayt = sayac.hosttan.load();
    // Başlıklar: bizde UDP datagramları, VNC'de TCP kesimleri.
    a.baslik_bayti = sayac.hosttan_paket.load() * (aktarici_udp_ ? kUdpBasligi : kTcpBasligi);
    a.guncelleme = gozlemci_->guncelleme_sayisi();
    a.kare = gozlemci_->kare_sayisi();
    if (h264_kipi()) {
      std::ifstream f(klasor_ / "h264-asamalari");
      a.h264_asamalari.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return a;
  }

  static FazOlcusu fark(const Anlik& a, const Anlik& b) {
    FazOlcusu f;
    f.sure = std::chrono::duration<double>(b.an - a.an).count();
    const double s = std::max(f.sure, 1e-3);
    f.bayt_sn = static_cast<double>(b.bayt - a.bayt) / s;
    f.baslikli_bayt_sn = static_cast<double>(b.bayt + b.baslik_bayti - a.bayt - a.baslik_bayti) / s;
    f.guncelleme_sn = static_cast<double>(b.guncelleme - a.guncelleme) / s;
    f.kare_sn = static_cast<double>(b.kare - a.kare) / s;
    f.host = 100 * (b.host - a.host) / s;
    f.host_x = 100 * (b.host_x - a.host_x) / s;
    f.goruntuleyici = 100 * (b.goruntuleyici - a.goruntuleyici) / s;
    f.goruntuleyici_x = 100 * (b.goruntuleyici_x - a.goruntuleyici_x) / s;
    f.asamalar = h264_asamalari(a.h264_asamalari, b.h264_asamalari);
    f.kodlayici = kodlayici_adi_oku(b.h264_asamalari);
    return f;
  }

  const Ayarlar& a_;
  Sistem s_;
  int w_, h_;
  fs::path klasor_;
  XSunucusu host_x_, goruntuleyici_x_;
  Surec host_, goruntuleyici_;
  int host_kapi_ = 0, vnc_kapi_ = 0;
  std::unique_ptr<UdpAktarici> aktarici_udp_;
  std::unique_ptr<TcpAktarici> aktarici_tcp_;
  std::unique_ptr<EkranBoyayici> boyayici_;
  std::unique_ptr<EkranGozlemcisi> gozlemci_;
  XAlan resim_;
  RenkHedefi yoklama_;
};

double ortanca(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double yuzdelik(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double k = p * static_cast<double>(v.size() - 1);
  return v[static_cast<std::size_t>(std::lround(k))];
}

// Toplanan değerler: ölçü adı → sistem → tur → değer.
using Tablo = std::map<std::string, std::map<Sistem, std::map<int, double>>>;

// H.264 kipinde hostun aşama satırları ve kodlayıcısı.
void asamalari_kaydet(Tablo& t, const std::string& onek, Sistem s, int tur, const FazOlcusu& f) {
  if (f.asamalar.empty()) return;
  std::string satir = fmt::format("  {:<14} {:<9} kodlayıcı {}; aşamalar:", sistem_adi(s), onek,
                                  f.kodlayici.empty() ? "?" : f.kodlayici);
  for (const auto& [ad, v] : f.asamalar) {
    t[onek + " " + ad][s][tur] = v;
    satir += fmt::format(" {} {:.2f};", ad.substr(5), v);
  }
  fmt::print("{}\n", satir);
}

// İş yükünün kaynak hızı (workload.sh): yazıda saniyede 10 harf, kaydırmada 20 adım, videoda 30 kare.
double kaynak_hizi(const std::string& faz) {
  if (faz.ends_with("yazi")) return 10;
  if (faz.ends_with("kaydirma")) return 20;
  if (faz.ends_with("video")) return 30;
  return 0;
}

void faz_kaydet(Tablo& t, const std::string& onek, Sistem s, int tur, const FazOlcusu& f) {
  t[onek + " bayt/sn"][s][tur] = f.bayt_sn;
  t[onek + " güncelleme/sn"][s][tur] = f.guncelleme_sn;
  t[onek + " kare/sn"][s][tur] = f.kare_sn;
  if (const double k = kaynak_hizi(onek); k > 0) t[onek + " kare/kaynak karesi"][s][tur] = f.kare_sn / k;
  asamalari_kaydet(t, onek, s, tur, f);
  t[onek + " host %"][s][tur] = f.host;
  t[onek + " host X %"][s][tur] = f.host_x;
  t[onek + " host+X %"][s][tur] = f.host_toplam();
  t[onek + " görüntüleyici %"][s][tur] = f.goruntuleyici;
  t[onek + " görüntüleyici X %"][s][tur] = f.goruntuleyici_x;
}

std::string sayi(double v) {
  if (std::isnan(v)) return "-";
  if (std::fabs(v) >= 1000) return fmt::format("{:.0f}", v);
  if (std::fabs(v) >= 10) return fmt::format("{:.1f}", v);
  return fmt::format("{:.2f}", v);
}

std::vector<double> degerler(const std::map<int, double>& m) {
  std::vector<double> v;
  for (const auto& [tur, d] : m) v.push_back(d);
  return v;
}

// Ortanca ve yayılım: "2585 ±6%" (yarım aralık, ortancaya göre); tek turda yalnız ortanca.
std::string ortanca_yayilim(const std::map<int, double>& m) {
  const auto v = degerler(m);
  if (v.empty()) return "-";
  const double o = ortanca(v);
  const auto [en_az, en_cok] = std::minmax_element(v.begin(), v.end());
  if (v.size() < 2 || o == 0) return sayi(o);
  return fmt::format("{} ±{:.0f}%", sayi(o), 50 * (*en_cok - *en_az) / std::fabs(o));
}

// Turların kendi oranlarının (a/b, aynı turda ölçülenler) ortancası ve en az–en çok aralığı.
std::string oran_metni(const std::map<int, double>& a, const std::map<int, double>& b) {
  std::vector<double> v;
  for (const auto& [tur, d] : a) {
    const auto j = b.find(tur);
    if (j != b.end() && j->second != 0 && !std::isnan(d) && !std::isnan(j->second)) v.push_back(d / j->second);
  }
  if (v.empty()) return "-";
  const auto [en_az, en_cok] = std::minmax_element(v.begin(), v.end());
  if (v.size() < 2) return fmt::format("{:.2f}×", v.front());
  return fmt::format("{:.2f}× [{:.2f}–{:.2f}]", ortanca(v), *en_az, *en_cok);
}

void tabloyu_yaz(const Tablo& t, const std::vector<std::string>& sira, const std::vector<Sistem>& sistemler) {
  auto var = [&](Sistem s) { return std::find(sistemler.begin(), sistemler.end(), s) != sistemler.end(); };
  // Oran sütunları: sistemimizin her karşılaştırmaya ve H.264'ün karo kipine oranı.
  std::vector<std::pair<Sistem, Sistem>> oranlar;
  for (Sistem biz : {Sistem::Karo, Sistem::H264})
    for (Sistem karsi : {Sistem::Xvnc, Sistem::X0})
      if (var(biz) && var(karsi)) oranlar.emplace_back(biz, karsi);
  if (var(Sistem::Karo) && var(Sistem::H264)) oranlar.emplace_back(Sistem::H264, Sistem::Karo);
  if (var(Sistem::Karo) && var(Sistem::Onceki)) oranlar.emplace_back(Sistem::Karo, Sistem::Onceki);
  if (var(Sistem::H264) && var(Sistem::Onceki)) oranlar.emplace_back(Sistem::H264, Sistem::Onceki);
  auto kisa_ad = [](Sistem s) {
    switch (s) {
      case Sistem::Karo: return "karo";
      case Sistem::H264: return "h264";
      case Sistem::Xvnc: return "xvnc";
      case Sistem::X0: return "x0vnc";
      case Sistem::Onceki: return "önceki";
    }
    return "?";
  };
  std::string baslik = fmt::format("{:<34}", "ölçü (ortanca ±yayılım)");
  for (Sistem s : sistemler) baslik += fmt::format(" {:>15}", sistem_adi(s));
  for (const auto& [biz, karsi] : oranlar) baslik += fmt::format(" {:>22}", fmt::format("{}/{}", kisa_ad(biz), kisa_ad(karsi)));
  fmt::print("{}\n", baslik);
  static const std::map<int, double> bos;
  for (const std::string& ad : sira) {
    const auto it = t.find(ad);
    if (it == t.end()) continue;
    auto al = [&](Sistem s) -> const std::map<int, double>& {
      const auto j = it->second.find(s);
      return j == it->second.end() ? bos : j->second;
    };
    std::string satir = fmt::format("{:<34}", ad);
    for (Sistem s : sistemler) satir += fmt::format(" {:>15}", ortanca_yayilim(al(s)));
    for (const auto& [biz, karsi] : oranlar) satir += fmt::format(" {:>22}", oran_metni(al(biz), al(karsi)));
    fmt::print("{}\n", satir);
  }
}

std::optional<fs::path> is_yuku_bul() {
  std::vector<fs::path> adaylar;
  if (const char* d = std::getenv("KESTROVA_IS_YUKU")) adaylar.emplace_back(d);
  const fs::path kok = KESTROVA_KAYNAK_KOKU;
  adaylar.push_back(kok / ".." / "shared" / "bench" / "workload.sh");
  adaylar.push_back(kok / ".." / ".." / "shared" / "bench" / "workload.sh");
  for (const auto& a : adaylar) {
    std::error_code hk;
    if (fs::is_regular_file(a, hk)) return fs::weakly_canonical(a, hk);
  }
  return std::nullopt;
}

fs::path program_yolu() {
  std::error_code hk;
  const auto ben = fs::read_symlink("/proc/self/exe", hk);
  return ben.parent_path().parent_path() / "kestrova" / "kestrova";
}

// Bir turda bir sistemin bütün 1080p ölçüleri.
void sistem_turu(const Ayarlar& a, Sistem s, int tur, Tablo& t) {
  Deneme d(a, s, 1920, 1080);
  if (auto h = d.kur()) {
    fmt::print("  {}: kurulamadı: {}\n", sistem_adi(s), *h);
    return;
  }
  for (const std::string& faz : a.fazlar) {
    // Kısa turda H.264 kipi yalnız kendi yolunu (sürekli değişen resim) dener; yazı ve kaydırma
    // karo kipinde denenir. Faz ayrıca istenmişse (KESTROVA_OLCUM_FAZ) koşar.
    if (a.kisa && s == Sistem::H264 && faz != "video" && !std::getenv("KESTROVA_OLCUM_FAZ")) continue;
    auto f = d.faz(faz, a.faz_sn);
    if (!f) {
      fmt::print("  {}: {} fazı ölçülemedi\n", sistem_adi(s), faz);
      continue;
    }
    fmt::print("  {:<14} {:<9} {:5.1f} sn: {:>10} B/sn {:6.1f} çizim/sn {:5.1f} kare/sn  host {:5.1f}%  host-X {:5.1f}%  "
               "görüntüleyici {:5.1f}%  görüntüleyici-X {:5.1f}%\n",
               sistem_adi(s), faz, f->sure, sayi(f->bayt_sn), f->guncelleme_sn, f->kare_sn, f->host, f->host_x, f->goruntuleyici,
               f->goruntuleyici_x);
    faz_kaydet(t, faz, s, tur, *f);
    // Yazı fazında her harf bir tuş: harf başına bayt (workload.sh saniyede 10 harf yazar).
    if (faz == "yazi") {
      t["yazi bayt/harf"][s][tur] = f->bayt_sn * f->sure / d.faz_karakteri(a.faz_sn);
      t["yazi bayt/harf başlıklarla"][s][tur] = f->baslikli_bayt_sn * f->sure / d.faz_karakteri(a.faz_sn);
    }
  }
  const auto g = std::getenv("KESTROVA_OLCUM_G2G_YOK") ? std::vector<double>{} : d.camdan_cama(a.g2g_ornek);
  if (!g.empty()) {
    t["camdan cama p50 ms"][s][tur] = ortanca(g);
    t["camdan cama p99 ms"][s][tur] = yuzdelik(g, 0.99);
    fmt::print("  {:<14} camdan cama: p50 {:.1f} ms, p99 {:.1f} ms ({} örnek)\n", sistem_adi(s), ortanca(g),
               yuzdelik(g, 0.99), g.size());
  }
  // Kısa turda bağlanma yalnız karo kipinde denenir (kurulumu iki kipte de aynıdır).
  const auto b = d.baglanma(a.kisa && s == Sistem::H264 ? 0 : a.baglanti_deneme);
  if (!b.empty()) {
    t["bağlanma ms"][s][tur] = ortanca(b);
    fmt::print("  {:<14} bağlanma (başlatmadan bütün ilk resme): ortanca {:.1f} ms, en az {:.1f} ms ({} deneme)\n",
               sistem_adi(s), ortanca(b), *std::min_element(b.begin(), b.end()), b.size());
  }
}

void dort_k_turu(const Ayarlar& a, Sistem s, int tur, Tablo& t) {
  Deneme d(a, s, 3840, 2160);
  if (auto h = d.kur()) {
    fmt::print("  {} 4K: kurulamadı: {}\n", sistem_adi(s), *h);
    return;
  }
  for (const std::string faz : {"bos", "video"}) {
    if (std::find(a.fazlar.begin(), a.fazlar.end(), faz) == a.fazlar.end()) continue;
    auto f = d.faz(faz, a.faz_sn);
    if (!f) continue;
    fmt::print("  {:<14} 4K {:<6} {:5.1f} sn: {:>10} B/sn {:6.1f} çizim/sn {:5.1f} kare/sn  host {:5.1f}%  host-X {:5.1f}%  "
               "görüntüleyici {:5.1f}%\n",
               sistem_adi(s), faz, f->sure, sayi(f->bayt_sn), f->guncelleme_sn, f->kare_sn, f->host, f->host_x, f->goruntuleyici);
    faz_kaydet(t, "4K " + faz, s, tur, *f);
  }
}

int calistir() {
  Ayarlar a;
  const bool kisa = kisa_kip();
  a.tur = std::max(1, tam_sayi_ortami("KESTROVA_OLCUM_TUR", kisa ? 1 : 3));
  a.faz_sn = std::max(1, tam_sayi_ortami("KESTROVA_OLCUM_SURE", kisa ? 1 : 10));
  a.g2g_ornek = kisa ? 3 : 40;
  a.baglanti_deneme = kisa ? 1 : 5;
  a.kisa = kisa;
  a.dort_k = !kisa && tam_sayi_ortami("KESTROVA_OLCUM_4K", 1) != 0;
  a.program = program_yolu();

  for (const char* p : {"Xvfb", "bash", "xdotool", "xsetroot", "xdpyinfo"}) {
    if (!program_var_mi(p)) {
      fmt::print("{} yok: ekran ölçümü atlandı (betikler/kur.sh --olcum)\n", p);
      return 0;
    }
  }
  const auto is_yuku = is_yuku_bul();
  if (!is_yuku) {
    fmt::print("iş yükü betiği (workload.sh) bulunamadı: KESTROVA_IS_YUKU ile verin; ekran ölçümü atlandı\n");
    return 0;
  }
  a.is_yuku = *is_yuku;
  a.fazlar = {"bos"};
  if (program_var_mi("xterm") && program_var_mi("less")) {
    a.fazlar.push_back("yazi");
    a.fazlar.push_back("kaydirma");
  } else {
    fmt::print("xterm ya da less yok: yazı ve kaydırma fazları atlandı\n");
  }
  if (program_var_mi("ffplay")) {
    a.fazlar.push_back("video");
  } else {
    fmt::print("ffplay yok: video fazı atlandı\n");
  }
  if (const char* f = std::getenv("KESTROVA_OLCUM_FAZ"); f && *f) {
    const std::string istenen = f;
    std::erase_if(a.fazlar, [&](const std::string& faz) { return istenen.find(faz) == std::string::npos; });
  }
  // Kısa turda karşılaştırmalar (kurulu olsalar da) ancak açıkça istenirse koşar.
  const char* const sistem_ortami = std::getenv("KESTROVA_OLCUM_SISTEM");
  const std::string secim = sistem_ortami && *sistem_ortami ? sistem_ortami : kisa ? "karo,h264" : "karo,h264,tigervnc";
  auto secili = [&](const char* ad) {
    std::size_t bas = 0;
    while (bas <= secim.size()) {
      const std::size_t son = std::min(secim.find(',', bas), secim.size());
      const std::string parca = secim.substr(bas, son - bas);
      if (parca == ad || (parca == "tigervnc" && (std::string(ad) == "xvnc" || std::string(ad) == "x0vnc"))) return true;
      bas = son + 1;
    }
    return false;
  };
  if (secili("karo")) a.sistemler.push_back(Sistem::Karo);
  if (secili("h264")) a.sistemler.push_back(Sistem::H264);
  if (const char* o = std::getenv("KESTROVA_OLCUM_ONCEKI"); o && *o) {
    a.onceki_program = o;
    a.onceki_h264 = onceki_h264_kipi();
    a.sistemler.push_back(Sistem::Onceki);
  }
  const bool vncviewer = program_var_mi("vncviewer");
  if (secili("xvnc")) {
    if (vncviewer && program_var_mi("Xvnc"))
      a.sistemler.push_back(Sistem::Xvnc);
    else
      fmt::print("TigerVNC (Xvnc, vncviewer) yok: Xvnc karşılaştırması atlandı (betikler/kur.sh --olcum kurar)\n");
  }
  if (secili("x0vnc")) {
    if (vncviewer && program_var_mi(x0_programi()))
      a.sistemler.push_back(Sistem::X0);
    else
      fmt::print("x0vncserver (tigervnc-scraping-server) ya da vncviewer yok: x0vncserver karşılaştırması atlandı "
                 "(betikler/kur.sh --olcum kurar)\n");
  }
  fmt::print("iş yükü: {}\nfazlar {} sn, {} tur, sistemler sırayla dönüşümlü\n", a.is_yuku.string(), a.faz_sn, a.tur);

  Tablo t;
  for (int tur = 0; tur < a.tur; ++tur) {
    fmt::print("tur {}:\n", tur + 1);
    // Dönüşümlü: her turda sıra bir kayar, hiçbir sistem hep ilk ya da hep son koşmasın.
    for (std::size_t i = 0; i < a.sistemler.size(); ++i)
      sistem_turu(a, a.sistemler[(i + static_cast<std::size_t>(tur)) % a.sistemler.size()], tur, t);
    if (a.dort_k) {
      for (std::size_t i = 0; i < a.sistemler.size(); ++i)
        dort_k_turu(a, a.sistemler[(i + static_cast<std::size_t>(tur)) % a.sistemler.size()], tur, t);
    }
  }

  std::vector<std::string> sira;
  for (const std::string onek : {"bos", "yazi", "kaydirma", "video", "4K bos", "4K video"}) {
    for (const char* olcu : {"bayt/sn", "güncelleme/sn", "kare/sn", "kare/kaynak karesi", "host %", "host X %", "host+X %", "görüntüleyici %",
                             "görüntüleyici X %"})
      sira.push_back(onek + " " + olcu);
    if (onek == "yazi") {
      sira.push_back("yazi bayt/harf");
      sira.push_back("yazi bayt/harf başlıklarla");
    }
    for (const std::string& ad : h264_asama_adlari()) sira.push_back(onek + " " + ad);
  }
  sira.insert(sira.end(), {"camdan cama p50 ms", "camdan cama p99 ms", "bağlanma ms"});
  fmt::print("\n");
  tabloyu_yaz(t, sira, a.sistemler);
  baglanma_dokumunu_yaz();
  return 0;
}

}  // namespace
}  // namespace kestrova::olcum

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return kestrova::olcum::calistir();
}
