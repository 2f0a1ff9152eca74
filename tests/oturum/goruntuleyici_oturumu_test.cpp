// Görüntüleyici oturumu gerçek QUIC üzerinde (geri döngü adresinde), testin içinde yazılmış ham
// bir hosta karşı: host el sıkışmayı gerçek host kanıtlarıyla (ya da sürüm denemeleri için hesap
// kipinde kendisi) yapar, sonra parçaları elle datagramla ve akışla gönderir, onayları okur.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cekirdek/goruntu/kare_farki.hpp"
#include "cekirdek/goruntu/karo.hpp"
#include "cekirdek/goruntu/kodlama.hpp"
#include "cekirdek/goruntu/yakalama.hpp"
#include "cekirdek/oturum/goruntuleyici_oturumu.hpp"
#include "cekirdek/tel/bellek_akisi.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "tests/ortak/bellek_baglanti.hpp"
#include "tests/ortak/gorev_calistir.hpp"
#include "tests/ortak/ham_izleyici.hpp"
#include "tests/ortak/quic_cifti.hpp"

namespace kestrova {
namespace {

using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

using test::sorunsuz;
// Top bit of the 32-bit sequence number. With it set the number belongs to a tile update, so KARO
// | 1 is 0x80000001, while the plain number 1 is an H.264 frame. The tests number the two kinds
// separately, each from 1.
constexpr std::uint32_t KARO = 0x80000000u;

// ---------------------------------------------------------------------------------------------
// Yükler

// Sentetik kaynağın ilk n karesi OpenH264 ile; ilki anahtar kare.
struct H264Ornek {
  // The two vectors run in parallel: index i in both is the same frame, so a decoded picture can
  // be compared with the source it was made from.
  std::vector<KodlanmisKare> kodlanmis;
  std::vector<Kare> kaynaklar;  // BGRA
};
// Entries in anahtarlar are zero-based frame indexes, whereas the tests send index i under
// sequence number i + 1. With {0, 4} the keyframes therefore travel as numbers 1 and 5.
H264Ornek h264_ornegi(int n, std::uint32_t w = 320, std::uint32_t h = 240, std::vector<int> anahtarlar = {0}) {
  Kodlayici kod(false, mf_kodlayici_ac, [](const std::string&) {});
  SentetikKaynak kaynak(w, h);
  H264Ornek o;
  for (int i = 0; i < n; ++i) {
    const bool anahtar = std::find(anahtarlar.begin(), anahtarlar.end(), i) != anahtarlar.end();
    Kare kare = kaynak.sonraki_kare();
    auto s = kare_kodla(kod, kare, 4000, 30, anahtar);
    // Both an encoder error and an empty output throw. If a frame were skipped quietly, the
    // numbers sent by the tests would no longer match the frames they expect.
    if (!s) throw std::runtime_error(s.hata().zincir());
    if (s->veri.empty()) throw std::runtime_error("kodlayıcı kareyi atladı");
    o.kodlanmis.push_back(std::move(*s));
    // The source can be moved away only here, because kare_kodla still reads it above.
    o.kaynaklar.push_back(std::move(kare));
  }
  return o;
}

// Verilen karoları tek renkle boyayan güncelleme.
Baytlar duz_guncelleme(std::uint32_t w, std::uint32_t h, std::uint32_t renk,
                       std::vector<std::pair<std::uint16_t, std::uint16_t>> karolar = {}) {
  // Tiles are 64 pixels wide and high, cut off at the right and bottom edges. A 320x240 picture
  // has 5 columns and 4 rows, 20 tiles, and its last row is only 240 - 192 = 48 pixels high;
  // 128x64 has just two tiles.
  KaroGuncelleme g;
  g.genislik = w;
  g.yukseklik = h;
  // An empty list stands for the whole picture, so callers that leave it out get an update that
  // overwrites every tile and does not depend on what was on the canvas before.
  if (karolar.empty()) {
    for (std::uint16_t r = 0; r < karo_satir_sayisi(h); ++r)
      for (std::uint16_t c = 0; c < karo_sutun_sayisi(w); ++c) karolar.emplace_back(c, r);
  }
  for (auto [c, r] : karolar) g.karolar.push_back(Karo{c, r, KaroIcerigi::Duz{renk}});
  return ikili_kodla(g);
}

// Width and height are 16-bit here although the picture sizes elsewhere are 32-bit. Header fields
// not set in this function keep their default values.
ParcaBasligi baslik(std::uint32_t sira, std::uint64_t zaman, std::uint16_t w, std::uint16_t h, bool anahtar = false) {
  ParcaBasligi b;
  b.sira = sira;
  b.zaman = zaman;
  b.genislik = w;
  b.yukseklik = h;
  b.anahtar_kare = anahtar;
  return b;
}

// ---------------------------------------------------------------------------------------------
// Ham host

struct HamHost {
  // The same connection is held raw in b and wrapped in ob. The tests use b to open streams, send
  // datagrams and close, while ob gives the control stream and the value that the handshake proof
  // is bound to.
  Baglanti b;
  std::shared_ptr<OturumBaglantisi> ob;
  KontrolAkisi akis;
  std::vector<OturumMesaji> gelenler;  // okunan bütün denetim iletileri
};

// Puts the length prefix in front of a body. Part streams carry two such frames, header then
// payload; a file stream frames only its header.
Baytlar uzunluklu(std::span<const std::uint8_t> govde) { return test::ham_cerceve(govde); }

// The bytes are taken by value so that the coroutine owns them while it is suspended. The host is
// taken by reference and must outlive the send. A failed send throws, which ends the scenario
// instead of leaving it waiting for an acknowledgement that cannot come.
Gorev<void> datagram_gonder(HamHost& h, Baytlar d) {
  auto r = co_await h.b.datagram_gonder_bekle(d);
  if (!r) throw std::runtime_error("datagram gönderilemedi: " + r.hata().zincir());
}

// (Gönderilecek baytlar eşyordam başlamadan kurulur: g++ 12'nin co_await geçicileri hatasına karşı.)
Gorev<void> datagramla(HamHost& h, const ParcaBasligi& bas, std::span<const std::uint8_t> yuk, bool karo) {
  // This is an ordinary function that returns the sending coroutine: the header and payload are
  // read in full before it returns, and only the finished byte buffer is handed on.
  Baytlar d;
  // Two 0xFF bytes in front mark the datagram as a tile part; an H.264 part starts directly with
  // its header. The whole update goes out as one part, so the payload has to fit a single
  // datagram.
  if (karo) d = {0xFF, 0xFF};
  const Baytlar p = kare_parcasi_yap(bas, yuk);
  d.insert(d.end(), p.begin(), p.end());
  return datagram_gonder(h, std::move(d));
}

Gorev<GondermeAkisi> akis_ac(HamHost& h, std::uint8_t tur) {
  auto a = co_await h.b.tek_yonlu_ac();
  if (!a) throw std::runtime_error(a.hata().zincir());
  GondermeAkisi akis = std::move(*a);
  // A named variable keeps the byte alive until the write has completed.
  const Baytlar t{tur};
  (void)co_await akis.yaz(t);
  co_return akis;
}

// Opens the stream, writes the body after the type byte and then ends the stream, so the reader
// can see where the data stops.
Gorev<void> akis_gonder(HamHost& h, std::uint8_t tur, Baytlar govde) {
  GondermeAkisi akis = co_await akis_ac(h, tur);
  (void)co_await akis.yaz(govde);
  (void)co_await akis.bitir();
}

// Sends one picture as a framed header followed by a framed payload. The karo flag chooses only
// the stream type and does not touch the number in the header, which lets a test send a pair that
// contradict each other.
Gorev<void> akisla(HamHost& h, const ParcaBasligi& bas, std::span<const std::uint8_t> yuk, bool karo) {
  Baytlar govde = uzunluklu(ikili_kodla(bas));
  const Baytlar y = uzunluklu(yuk);
  govde.insert(govde.end(), y.begin(), y.end());
  return akis_gonder(h, karo ? 3 : 1, std::move(govde));
}

// Koşulu sağlayan ileti gelene dek okur (hepsi `gelenler`e eklenir).
template <class F>
Gorev<void> ileti_bekle(HamHost& h, F kosul) {
  // Messages passed over while waiting are consumed. A later call does not look back into
  // gelenler, so waits must be written in the order in which the messages arrive; waiting for one
  // that was already read would go on until the stream ends and then throw.
  for (;;) {
    auto m = co_await test::ileti_al(*h.akis.okuma);
    if (!m) throw std::runtime_error("denetim akışı bitti: " + m.hata().zincir());
    // Recorded before the condition is tested, so the matching message is in the list as well.
    h.gelenler.push_back(*m);
    if (kosul(*m)) co_return;
  }
}

template <class T>
std::vector<T> turdekiler(const std::vector<OturumMesaji>& ms) {
  // Arrival order is kept, which the tests rely on when they compare whole sequences of
  // acknowledgements.
  std::vector<T> v;
  for (const auto& m : ms)
    if (const auto* t = m.al<T>()) v.push_back(*t);
  return v;
}

// Sequence numbers of the acknowledged pictures in the order received, with the tile bit left in
// place. A number acknowledged twice would show up twice.
std::vector<std::uint32_t> alinanlar(const std::vector<OturumMesaji>& ms) {
  std::vector<std::uint32_t> v;
  for (const auto& k : turdekiler<OturumMesaji::KareAlindi>(ms)) v.push_back(k.sira);
  return v;
}

bool alindi_mi(const OturumMesaji& m, std::uint32_t sira) {
  // A message of another type gives a null pointer, which counts as no match.
  const auto* k = m.al<OturumMesaji::KareAlindi>();
  return k && k->sira == sira;
}

// ---------------------------------------------------------------------------------------------
// Ortam

struct HamHostOrtami {
  // The channel capacities bound what can wait unread: 16 pictures, 1 acceptance, 256 input events
  // and 64 messages. A test that wants the picture channel to fill up replaces kare_kanali with a
  // smaller one before it calls girdi().
  explicit HamHostOrtami(asio::any_io_executor ex) : kare_kanali(std::make_shared<Kanal<GelenKare>>(ex, 16)),
                                                     kabul_kanali(std::make_shared<Kanal<BaglantiBilgisi>>(ex, 1)),
                                                     girdi_kanali(std::make_shared<Kanal<GirdiOlayi>>(ex, 256)),
                                                     gelen_kanali(std::make_shared<Kanal<OturumMesaji>>(ex, 64)) {
    HostBaglami b;
    test::ornek_host_kimligi(b);
    // The host's state gets the same key pair that the tests later compare with the public key
    // reported to the viewer, and that the account-mode handshake signs with.
    b.anahtar = host_anahtari;
    sunucu = host_durumu_kur(std::move(b), nullptr, nullptr);
    auto u = host_ucu_kur(test::geri_dongu());
    if (!u) throw std::runtime_error(u.hata().zincir());
    host = *u;
  }
  ~HamHostOrtami() { host.kapat(); }

  // Copies the shared pointers to the channels as they are at this moment, so a channel replaced
  // afterwards would not reach the session.
  GoruntuleyiciOturumGirdisi girdi() {
    GoruntuleyiciOturumGirdisi g;
    g.sifre = std::string(test::ORNEK_SIFRE);
    g.anahtar = izleyici_anahtari;
    g.ad = "izleyici";
    g.klavye = "en-us";
    g.numara = test::ORNEK_IZLEYICI_NUMARASI;
    // The port is read back from the host endpoint that is already bound, so the viewer dials
    // whatever port it was given.
    g.adres = test::geri_dongu(host.yerel_adres().port());
    g.kabul_kanali = kabul_kanali;
    g.kare_kanali = kare_kanali;
    g.girdi_kanali = girdi_kanali;
    g.gelen_kanali = gelen_kanali;
    // A plain pointer to the atomic inside this object: the environment has to live until the
    // session has ended.
    g.boyut_kaynagi = &boyut;
    g.gecikme_hucresi = gecikme;
    // Setting a version switches the viewer to account mode. The two strings can be arbitrary
    // because the test's own handshake never checks them.
    if (hesap_surumu) g.bilet = std::make_pair(std::string("bilet"), std::string("imza"));
    return g;
  }

  // Gerçek host kanıtları (parola) ya da, sürüm seçilmişse, hesap kipinde testin kendi el sıkışması.
  Gorev<HamHost> kabul_et() {
    // Order matters: accept the connection, accept the control stream, take the binding value,
    // prove identity, and finally send the acceptance. A failure along the way throws, so the
    // scenario starts only on a fully accepted session.
    auto kb = co_await host.kabul_et();
    if (!kb) throw std::runtime_error(kb.hata().zincir());
    HamHost h;
    h.b = *kb;
    h.ob = quic_oturum_baglantisi(h.b);
    auto akis = co_await h.ob->akis_kabul_et();
    if (!akis) throw std::runtime_error(akis.hata().zincir());
    // The value taken from this connection goes into the host proof, either inside host_kanitlari
    // or in the text signed below, so a proof belongs to the connection on which it was made.
    auto e = h.ob->baglayici_cikar();
    if (!e) throw std::runtime_error(e.hata().zincir());
    if (!hesap_surumu) {
      // A successful result can still hold something other than a session input; that case is
      // treated as a refusal too.
      auto k = co_await host_kanitlari(*sunucu, *akis, *e);
      if (!k || !std::holds_alternative<HostOturumuGirdisi>(*k)) throw std::runtime_error("kanıt reddedildi");
      h.akis = std::get<HostOturumuGirdisi>(std::move(*k)).akis;
    } else {
      h.akis = *akis;
      // The viewer speaks first. Its opening message has to be read before the reply, but its
      // content is not examined here.
      auto ilk = co_await test::ilk_ileti_al(*h.akis.okuma);
      if (!ilk) throw std::runtime_error(ilk.hata().zincir());
      OturumMesaji::Merhaba m;
      m.numara = 123456789;
      m.ad = "eski-host";
      // Must be the public half of the key that signs the proof below, since this is the key the
      // viewer learns from the greeting.
      m.acik = host_anahtari.acik();
      m.klavye_duzeni = "tr-q";
      m.hesap = true;
      (void)co_await test::ileti_gonder(*h.akis.yazma, m, *hesap_surumu);
      // The viewer's account proof is awaited before the host sends its own. Only the message type
      // is checked.
      auto kanit = co_await test::ileti_al(*h.akis.okuma);
      if (!kanit || !kanit->al<OturumMesaji::HesapKaniti>()) throw std::runtime_error("hesap kanıtı gelmedi");
      const Imza imza = host_anahtari.imzala(host_kaniti_metni(*e));
      const OturumMesaji::HostKaniti hk{Baytlar(imza.begin(), imza.end())};
      (void)co_await test::ileti_gonder(*h.akis.yazma, hk);
    }
    // Sent on both paths. File and clipboard permission are read at this point, so a test has to
    // set them before the session runs.
    const OturumMesaji::Yanit kabul{true, std::nullopt, true, dosya_izni, pano_izni};
    (void)co_await test::ileti_gonder(*h.akis.yazma, kabul);
    co_return h;
  }

  AnahtarCifti host_anahtari = AnahtarCifti::uret();
  // Fresh key pairs are made for each environment, so nothing carries over from one test to the
  // next.
  AnahtarCifti izleyici_anahtari = AnahtarCifti::uret();
  std::shared_ptr<OturumSunucusu> sunucu;
  Uc host;
  std::optional<std::uint16_t> hesap_surumu;
  bool dosya_izni = false;
  bool pano_izni = false;
  // Window size packed into one atomic, width in the upper 32 bits and height in the lower 32, so
  // a reader can never see a new width with an old height. The default is 1280x720.
  std::atomic<std::uint64_t> boyut{(std::uint64_t{1280} << 32) | 720};
  std::shared_ptr<std::atomic<std::uint32_t>> gecikme = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::shared_ptr<Kanal<GelenKare>> kare_kanali;
  std::shared_ptr<Kanal<BaglantiBilgisi>> kabul_kanali;
  std::shared_ptr<Kanal<GirdiOlayi>> girdi_kanali;
  std::shared_ptr<Kanal<OturumMesaji>> gelen_kanali;
};

// bitti stays false if the viewer coroutine never reached its end, which keeps "no error" apart
// from "never finished".
struct OturumBitisi {
  bool bitti = false;
  std::optional<std::string> hata;
};

// Turns the session's failure into data instead of an exception, so the host side is not cancelled
// by it and the test can check the text.
Gorev<OturumBitisi> izleyici(GoruntuleyiciOturumGirdisi g) {
  auto r = co_await goruntuleyici_oturumu(std::move(g));
  OturumBitisi s;
  s.bitti = true;
  if (!r) s.hata = r.hata().zincir();
  co_return s;
}

// Waits for the next picture. A closed channel throws, since a test that asks for a picture
// expects one to come.
Gorev<GelenKare> kare_al(HamHostOrtami& o) {
  auto [e, k] = co_await o.kare_kanali->async_receive(sorunsuz);
  if (e) throw std::runtime_error("kare kanalı kapandı");
  co_return std::move(k);
}

// Ekrandaki bütün resimler (bekleyenler), sırayla.
std::vector<GelenKare> bekleyen_kareler(HamHostOrtami& o) {
  // Takes what is already in the channel and returns without waiting, so the result may be empty.
  std::vector<GelenKare> v;
  while (o.kare_kanali->try_receive([&](asio::error_code e, GelenKare k) {
    if (!e) v.push_back(std::move(k));
  })) {
  }
  return v;
}

// Numarası `sira` olan karo resmine dek ekrana gelen resimler. Karo güncellemesinin onayı resimden
// önce gidebilir: resim, bir turda sıralanan güncellemelerin hepsi uygulanınca bir kez verilir.
Gorev<std::vector<GelenKare>> karo_resmini_bekle(HamHostOrtami& o, std::uint32_t sira) {
  // Drains first, then waits until the last picture taken has the wanted number. Since only the
  // last one is compared, sira must be the newest update sent; if a later picture were already
  // queued behind it, the wait would not stop.
  std::vector<GelenKare> v = bekleyen_kareler(o);
  while (v.empty() || v.back().sira != sira) v.push_back(co_await kare_al(o));
  co_return v;
}

// Oturumu bitirir: kare kanalını kapatır, hostun OturumuBitir'i görmesini bekler.
Gorev<void> cagiran_birakir(HamHostOrtami& o, HamHost& h) {
  // Closing the picture channel is how the caller tells the session that it has left. Once this
  // coroutine returns, the close reason can be read from the connection and gelenler holds the
  // messages up to OturumuBitir.
  o.kare_kanali->close();
  co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::OturumuBitir>(); });
  (void)co_await h.b.kapanmayi_bekle();
}

// HostSenaryosu: host tarafında kabulden sonra çalışan eşyordam.
using HostSenaryosu = std::function<Gorev<void>(HamHost&)>;

// Runs host and viewer side by side on one io_context and returns how the viewer ended. If the
// host side throws, the combined wait cancels the viewer and the exception leads out of the run.
OturumBitisi calistir(HamHostOrtami& o, asio::io_context& io, const HostSenaryosu& senaryo,
                      GoruntuleyiciOturumGirdisi g) {
  OturumBitisi sonuc;
  auto hepsi = [&]() -> Gorev<void> {
    auto host_yani = [&]() -> Gorev<int> {
      // The host lives in this coroutine's frame and is gone when the scenario returns, which is
      // why the tests copy gelenler into their own variables before that.
      HamHost h = co_await o.kabul_et();
      co_await senaryo(h);
      // A dummy value, so that both sides yield one and the combined result can be unpacked as a
      // pair.
      co_return 0;
    };
    // host_yani is a named lambda for a reason: its coroutine reaches the captures through the
    // lambda object, which must stay alive while the coroutine runs.
    auto hy = host_yani();
    auto iy = izleyici(std::move(g));
    auto [a, b] = co_await (std::move(hy) && std::move(iy));
    (void)a;
    sonuc = std::move(b);
  };
  test::calistir(io, hepsi());
  return sonuc;
}

class GoruntuleyiciOturumu : public ::testing::Test {
 protected:
  // Declared before the environment, because the channels and the endpoint in it use this
  // context's executor. Members are destroyed in reverse order, so the context goes last.
  asio::io_context io;
  HamHostOrtami o{io.get_executor()};
};

// Bir tek yönlü akıştan ham bir çerçeve gövdesi.
Gorev<Sonuc<Baytlar>> ham_cerceve(OkumaYarisi& a) {
  // Fills the whole span, since one read may return fewer bytes than asked for. An error or a read
  // of zero bytes means the stream ended too early. An empty span succeeds without reading.
  auto tam = [&](std::span<std::uint8_t> t) -> Gorev<bool> {
    std::size_t dolu = 0;
    while (dolu < t.size()) {
      auto n = co_await a.oku(t.subspan(dolu));
      if (!n || *n == 0) co_return false;
      dolu += *n;
    }
    co_return true;
  };
  std::array<std::uint8_t, 4> u{};
  if (!co_await tam(u)) co_return Hata("akış bitti");
  // The length is four bytes, most significant first: 00 00 01 02 gives 256 + 2 = 258. The body is
  // sized from it before the second read.
  Baytlar govde((std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3]);
  if (!co_await tam(govde)) co_return Hata("akış bitti");
  co_return govde;
}

// Parlaklık PSNR'si: BGRA kaynak ile 0x00RRGGBB resim.
double psnr(const Kare& k, const GelenKare& r) {
  // BT.601 weights in the limited range: black gives 16 and white about 235. Comparing brightness
  // alone keeps the colour loss of video coding out of the result.
  auto luma = [](double R, double G, double B) { return 0.257 * R + 0.504 * G + 0.098 * B + 16; };
  double toplam = 0;
  for (std::uint32_t y = 0; y < k.yukseklik; ++y) {
    for (std::uint32_t x = 0; x < k.genislik; ++x) {
      // The source has four bytes per pixel in the order B, G, R, A, hence p[2] for red, while the
      // decoded picture packs a pixel into one integer with red in bits 16 to 23.
      const auto* p = &k.veri[(std::size_t(y) * k.genislik + x) * 4];
      const std::uint32_t q = r.pikseller[std::size_t(y) * r.genislik + x];
      const double d = luma(p[2], p[1], p[0]) - luma((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF);
      toplam += d * d;
    }
  }
  const double mse = toplam / (double(k.genislik) * k.yukseklik);
  // Identical pictures would divide by zero, so they get a fixed 99. As a scale for the limit used
  // below: a mean squared error of 65.025 gives 65025 / 65.025 = 1000, which is 30 dB.
  return mse <= 1e-9 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Tuvalin beklenen hali: her karo için bir renk.
std::vector<std::uint32_t> karo_resmi(std::uint32_t w, std::uint32_t h,
                                      const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& renk) {
  // The callback receives tile coordinates, not pixels: the pixel at x = 70, y = 10 asks for the
  // colour of tile (1, 0).
  std::vector<std::uint32_t> v(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) v[std::size_t(y) * w + x] = renk(x / 64, y / 64);
  return v;
}

// Packed as 0x00RRGGBB, the same layout as the pixels of a received picture, so they can be
// compared directly.
constexpr std::uint32_t KIRMIZI = 0x00FF0000, YESIL = 0x0000FF00, MAVI = 0x000000FF;

// ---------------------------------------------------------------------------------------------

TEST_F(GoruntuleyiciOturumu, H264KareleriCozulurOnaylanirGirdiGiderCagiranBirakincaHatasizBiter) {
  const auto ornek = h264_ornegi(4);
  // One event of each kind, including a negative wheel step and a character outside ASCII, so that
  // encoding and order are checked for all of them in one go.
  const std::vector<GirdiOlayi> girdiler = {GirdiOlayi::FareKonum{100, 200}, GirdiOlayi::FareTus{1, true},
                                            GirdiOlayi::Teker{0, -120}, GirdiOlayi::Tus{30, false, true},
                                            GirdiOlayi::Karakter{U'ş'}};
  std::vector<GelenKare> kareler;
  std::vector<GirdiOlayi> gelen_girdiler;
  std::optional<BaglantiBilgisi> bilgi;
  std::optional<KapanmaNedeni> kapanis;
  std::vector<OturumMesaji> gelenler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    // The acceptance arrives on its own channel. Taking it first means the input events are queued
    // only after the session has been accepted.
    auto [e, b] = co_await o.kabul_kanali->async_receive(sorunsuz);
    if (!e) bilgi = b;
    for (const auto& g : girdiler) (void)o.girdi_kanali->try_send(asio::error_code{}, g);
    for (std::uint32_t i = 0; i < 4; ++i) {
      const auto& k = ornek.kodlanmis[i];
      co_await akisla(h, baslik(i + 1, 1000 + i, k.genislik, k.yukseklik, k.anahtar), k.veri, false);
    }
    // Waiting for the last acknowledgement collects the earlier ones too, as they come in sequence
    // order.
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 4); });
    for (int i = 0; i < 4; ++i) kareler.push_back(co_await kare_al(o));

    // The viewer, not the host, opens the stream that carries the input events.
    auto ga = co_await h.b.tek_yonlu_kabul_et();
    if (ga) {
      // Starts with a value other than the expected 0, so a read that wrote nothing could not pass
      // for a correct type byte.
      std::array<std::uint8_t, 1> tur{0xEE};
      auto n = co_await ga->oku(tur);
      EXPECT_TRUE(n && *n == 1 && tur[0] == 0);
      // Reads exactly as many frames as were sent, because the stream stays open while the session
      // runs and one more read would wait. A shortfall shows up in the comparison at the end.
      for (std::size_t i = 0; i < girdiler.size(); ++i) {
        auto govde = co_await ham_cerceve(*ga);
        if (!govde) break;
        auto olay = ikili_coz<GirdiOlayi>(*govde);
        if (olay) gelen_girdiler.push_back(*olay);
      }
    }
    co_await cagiran_birakir(o, h);
    // Readable only after cagiran_birakir has waited for the connection to close.
    kapanis = h.b.kapanma_nedeni();
    gelenler = h.gelenler;
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  ASSERT_TRUE(sonuc.bitti);
  // The text after << is evaluated only if the check fails, and then hata holds a value, so the
  // dereference is valid.
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;

  ASSERT_TRUE(bilgi);
  EXPECT_EQ(bilgi->numara, 123456789u);
  EXPECT_EQ(bilgi->ad, "host-pc");
  EXPECT_EQ(bilgi->klavye, "tr-q");
  EXPECT_EQ(bilgi->acik, o.host_anahtari.acik());
  EXPECT_TRUE(bilgi->tam_denetim);
  EXPECT_FALSE(bilgi->hesapla);

  EXPECT_EQ(alinanlar(gelenler), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(turdekiler<OturumMesaji::AnahtarKareIste>(gelenler).empty());
  ASSERT_EQ(kareler.size(), 4u);
  for (std::size_t i = 0; i < kareler.size(); ++i) {
    EXPECT_EQ(kareler[i].sira, i + 1);
    EXPECT_EQ(kareler[i].damga, 1000 + i);
    EXPECT_EQ(kareler[i].genislik, 320u);
    EXPECT_EQ(kareler[i].yukseklik, 240u);
    // H.264 is lossy, so the pictures are compared by similarity rather than pixel by pixel.
    EXPECT_GT(psnr(ornek.kaynaklar[i], kareler[i]), 30.0) << i;
  }
  EXPECT_EQ(gelen_girdiler, girdiler);
  ASSERT_TRUE(kapanis);
  // The viewer ends the session itself: an application close with code 0 and its own reason text,
  // not a timeout or a transport error.
  EXPECT_EQ(kapanis->tur, KapanmaNedeni::Tur::Uygulama);
  EXPECT_EQ(kapanis->neden, "bitti");
  EXPECT_EQ(kapanis->kod, 0u);
}

// Fark kipi: ilk resim ve kaynak değişince (karodan H.264'e) bütün resim, sonra yalnız değişen
// hücreler gelir; kopyaya yazılan farklar resmi aynen kurar.
TEST_F(GoruntuleyiciOturumu, FarkKipindeYalnizDegisenHucrelerGider) {
  const auto u1 = duz_guncelleme(320, 240, KIRMIZI);
  // Cells are numbered row by row. With 5 columns, tile (1, 0) is cell 1 and tile (4, 3) is cell 3
  // * 5 + 4 = 19.
  const auto u2 = duz_guncelleme(320, 240, YESIL, {{1, 0}, {4, 3}});
  const auto ornek = h264_ornegi(3);
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    co_await akisla(h, baslik(KARO | 1, 10, 320, 240), u1, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 1); });
    // Each picture is taken before the next update goes out. Otherwise updates could pile up and
    // arrive merged, and the picture count below would be wrong.
    kareler.push_back(co_await kare_al(o));
    co_await akisla(h, baslik(KARO | 2, 20, 320, 240), u2, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 2); });
    kareler.push_back(co_await kare_al(o));
    for (std::uint32_t i = 0; i < 3; ++i) {
      const auto& k = ornek.kodlanmis[i];
      co_await akisla(h, baslik(i + 1, 100 + i, k.genislik, k.yukseklik, k.anahtar), k.veri, false);
      co_await ileti_bekle(h, [i](const OturumMesaji& m) { return alindi_mi(m, i + 1); });
      kareler.push_back(co_await kare_al(o));
    }
    co_await cagiran_birakir(o, h);
  };
  auto g = o.girdi();
  // Asks the session for differences instead of whole pictures.
  g.farklar = true;
  auto sonuc = calistir(o, io, s, std::move(g));
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  ASSERT_EQ(kareler.size(), 5u);
  EXPECT_TRUE(kareler[0].hucreler.empty());
  EXPECT_EQ(kareler[1].hucreler, (std::vector<std::uint32_t>{1, 19}));
  // Pixels of the changed cells follow one another without gaps: cell 1 is a full 64x64, but cell
  // 19 lies in the last row and has only 48 lines, so 4096 + 3072 = 7168.
  EXPECT_EQ(kareler[1].pikseller.size(), 64u * 64 + 64u * 48);
  EXPECT_TRUE(kareler[2].hucreler.empty());  // karodan H.264'e: bütün resim
  EXPECT_FALSE(kareler[3].hucreler.empty());
  // Plays the part of the window's own copy: it is replaced by whole pictures and patched by
  // differences.
  std::vector<std::uint32_t> ayna;
  for (std::size_t i = 0; i < kareler.size(); ++i) {
    const GelenKare& k = kareler[i];
    if (k.hucreler.empty()) {
      // An empty cell list means a whole picture here, so the mirror is replaced rather than
      // patched.
      ayna = k.pikseller;
    } else {
      ASSERT_TRUE(hucreleri_uygula(ayna, k.genislik, k.yukseklik, k.hucreler, k.pikseller)) << i;
    }
    if (i == 1) {
      EXPECT_EQ(ayna, karo_resmi(320, 240, [](std::uint32_t c, std::uint32_t r) {
                  return (c == 1 && r == 0) || (c == 4 && r == 3) ? YESIL : KIRMIZI;
                }));
    }
    if (i >= 2) {
      // psnr needs a full picture, but a difference carries only some pixels. The copy keeps the
      // frame's dimensions and borrows the patched mirror.
      GelenKare tam = k;
      tam.pikseller = ayna;
      // Pictures 2, 3 and 4 come from H.264 frames 0, 1 and 2, hence the offset of two.
      EXPECT_GT(psnr(ornek.kaynaklar[i - 2], tam), 30.0) << i;
    }
  }
}

// Fark kipinde kaydırma: güncellemenin kopyası hücre pikselleriyle değil kopya olarak gelir (yalnız
// açığa çıkan karo hücre olarak); bir önceki resme uygulanınca oturumun tuvaliyle (hostun gönderdiği
// resimle) piksel piksel aynıdır.
TEST_F(GoruntuleyiciOturumu, FarkKipindeKaydirmaKopyaOlarakGider) {
  // 256 is a multiple of 64, so there are four full rows and a scroll by 64 lines moves whole
  // tiles.
  const std::uint32_t W = 320, H = 256;
  // Gives each tile its own colour so that a copy landing in the wrong place is noticed: tile (0,
  // 0) is 0x00100300 and tile (4, 3) is 0x00503600.
  auto renk = [](std::uint32_t c, std::uint32_t r) { return 0x00100000u * (c + 1) + 0x00000100u * (r * 17 + 3); };
  KaroGuncelleme ilk;
  ilk.genislik = W;
  ilk.yukseklik = H;
  for (std::uint16_t r = 0; r < karo_satir_sayisi(H); ++r)
    for (std::uint16_t c = 0; c < karo_sutun_sayisi(W); ++c) ilk.karolar.push_back(Karo{c, r, KaroIcerigi::Duz{renk(c, r)}});
  // İkinci güncelleme: 64..320 sütunlarında resim 64 satır yukarı kayar, en alt karo satırının iki
  // karosu yeni içerikle gelir.
  KaroGuncelleme kay;
  kay.genislik = W;
  kay.yukseklik = H;
  // The fields are source x and y, width and height, then target x and y. The area x 64..320, y
  // 64..256 lands at y 0..192, so tile rows 1 to 3 become rows 0 to 2.
  kay.kopyalar.push_back(Kopya{64, 64, 256, 192, 64, 0});
  // Both new tiles lie inside the copy's source area, so the result depends on whether the copy or
  // the tiles are applied first.
  kay.karolar.push_back(Karo{2, 3, KaroIcerigi::Duz{MAVI}});
  kay.karolar.push_back(Karo{4, 3, KaroIcerigi::Duz{YESIL}});
  std::vector<std::uint32_t> beklenen = karo_resmi(W, H, renk);
  {
    // The expected picture is made by applying the update to a plain canvas, independently of the
    // session, its channel and its difference handling.
    Tuval t{beklenen, W, H};
    ASSERT_TRUE(karo_guncellemesini_uygula(t, kay).tamam());
    beklenen = t.pikseller;
  }
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    co_await akisla(h, baslik(KARO | 1, 10, W, H), ikili_kodla(ilk), true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 1); });
    kareler.push_back(co_await kare_al(o));
    co_await akisla(h, baslik(KARO | 2, 20, W, H), ikili_kodla(kay), true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 2); });
    kareler.push_back(co_await kare_al(o));
    co_await cagiran_birakir(o, h);
  };
  auto g = o.girdi();
  g.farklar = true;
  auto sonuc = calistir(o, io, s, std::move(g));
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  ASSERT_EQ(kareler.size(), 2u);
  EXPECT_TRUE(kareler[0].hucreler.empty() && kareler[0].kopyalar.empty());
  EXPECT_EQ(kareler[0].pikseller, karo_resmi(W, H, renk));
  const GelenKare& fark = kareler[1];
  // The copy has to come through with unchanged coordinates; as cells it would have cost the
  // pixels of the whole scrolled area.
  EXPECT_EQ(fark.kopyalar, kay.kopyalar);
  // Tile (2, 3) is cell 3 * 5 + 2 = 17 and tile (4, 3) is cell 19. The two untouched tiles in the
  // bottom row need nothing, since they already hold the right pixels.
  EXPECT_EQ(fark.hucreler, (std::vector<std::uint32_t>{17, 19}));  // yalnız yeni gelen karolar
  std::vector<std::uint32_t> ayna = kareler[0].pikseller;
  ASSERT_TRUE(farki_uygula(ayna, W, H, fark.kopyalar, fark.hucreler, fark.pikseller));
  EXPECT_EQ(ayna, beklenen);
}

// Pencere geride kalırken (resim kanalı dolu) biriken güncellemelerin kaydırmaları da kopya olarak
// kalır: kopyadan önce değişen ve kopyanın kaynağında kalan yerler hedefte de hücre olarak gider;
// birleşik fark, pencerenin elindeki resme uygulanınca hostun resmiyle piksel piksel aynıdır.
TEST_F(GoruntuleyiciOturumu, FarkKipindeBirikenKaydirmalarKopyaKalir) {
  const std::uint32_t W = 320, H = 256;
  auto renk = [](std::uint32_t c, std::uint32_t r) { return 0x00100000u * (c + 1) + 0x00000100u * (r * 17 + 3); };
  auto guncelleme = [&](std::vector<Kopya> kopyalar, std::vector<Karo> karolar) {
    KaroGuncelleme u;
    u.genislik = W;
    u.yukseklik = H;
    u.kopyalar = std::move(kopyalar);
    u.karolar = std::move(karolar);
    return u;
  };
  std::vector<Karo> hepsi;
  for (std::uint16_t r = 0; r < karo_satir_sayisi(H); ++r)
    for (std::uint16_t c = 0; c < karo_sutun_sayisi(W); ++c) hepsi.push_back(Karo{c, r, KaroIcerigi::Duz{renk(c, r)}});
  const KaroGuncelleme adimlar[] = {
      guncelleme({}, hepsi),
      // Yalnız hücreler: biri sonraki kopyanın kaynağında.
      guncelleme({}, {Karo{1, 1, KaroIcerigi::Duz{MAVI}}, Karo{0, 0, KaroIcerigi::Duz{YESIL}}}),
      // 64..320 sütunları 64 satır yukarı, sonra bütün resim 10 satır yukarı (hücre sınırında değil).
      guncelleme({Kopya{64, 64, 256, 192, 64, 0}}, {Karo{2, 3, KaroIcerigi::Duz{KIRMIZI}}}),
      guncelleme({Kopya{0, 10, 320, 246, 0, 0}}, {Karo{4, 3, KaroIcerigi::Duz{MAVI}}}),
  };
  // The starting value does not matter, because the first step paints every tile.
  std::vector<std::uint32_t> beklenen(std::size_t{W} * H, 0);
  {
    Tuval t{beklenen, W, H};
    for (const KaroGuncelleme& u : adimlar) ASSERT_TRUE(karo_guncellemesini_uygula(t, u).tamam());
    beklenen = t.pikseller;
  }
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    // Kimse resim almazken: ilk resim kanala sığar, sonrakiler oturumda birikir.
    for (std::uint32_t i = 0; i < std::size(adimlar); ++i) {
      co_await akisla(h, baslik(KARO | (i + 1), 10 * (i + 1), W, H), ikili_kodla(adimlar[i]), true);
      // The acknowledgement is sent even though the picture cannot be handed over, so this wait
      // finishes although nobody empties the channel.
      co_await ileti_bekle(h, [i](const OturumMesaji& m) { return alindi_mi(m, KARO | (i + 1)); });
    }
    // Taking the first picture frees the only place in the channel; the second one is the merge of
    // steps two to four.
    kareler.push_back(co_await kare_al(o));
    kareler.push_back(co_await kare_al(o));
    co_await cagiran_birakir(o, h);
  };
  // Room for one picture. This has to happen before girdi(), which copies the pointer.
  o.kare_kanali = std::make_shared<Kanal<GelenKare>>(io.get_executor(), 1);
  auto g = o.girdi();
  g.farklar = true;
  auto sonuc = calistir(o, io, s, std::move(g));
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  ASSERT_EQ(kareler.size(), 2u);
  ASSERT_TRUE(kareler[0].hucreler.empty() && kareler[0].kopyalar.empty());
  const GelenKare& fark = kareler[1];
  // Both copies are kept, in the order in which they were made. The second one moves what the
  // first one has already moved, so swapping them would give a different picture.
  EXPECT_EQ(fark.kopyalar, (std::vector<Kopya>{adimlar[2].kopyalar[0], adimlar[3].kopyalar[0]}));
  // Cells must cover what the copies cannot reproduce, but falling back to all 20 would mean the
  // copies had no benefit.
  EXPECT_LT(fark.hucreler.size(), 12u);  // kaydırılan alanın bütün hücreleri değil (20 hücre)
  std::vector<std::uint32_t> ayna = kareler[0].pikseller;
  ASSERT_TRUE(farki_uygula(ayna, W, H, fark.kopyalar, fark.hucreler, fark.pikseller));
  EXPECT_EQ(ayna, beklenen);
}

// Resim kanal yerine alıcı işleve verildiğinde: alıcı doluyken resim oturumda kalır ve sonraki
// güncellemelerle birleşir, yer açılınca kendiliğinden (yeni güncelleme beklemeden) bir fark olarak
// gelir ve elde tutulan resme uygulanınca hostun resmidir; alıcı kapandı deyince oturum hatasız biter.
TEST_F(GoruntuleyiciOturumu, AliciIslevDoluykenResimBirikirKapaninHatasizBiter) {
  const std::uint32_t W = 320, H = 240;
  const auto u1 = duz_guncelleme(W, H, KIRMIZI);
  const auto u2 = duz_guncelleme(W, H, YESIL, {{1, 0}, {4, 3}});
  const auto u3 = duz_guncelleme(W, H, MAVI, {{2, 2}});
  const auto u4 = duz_guncelleme(W, H, YESIL, {{0, 0}});
  // The answer the receiver will give next. The scenario changes it while the session runs, which
  // steers the session through accepted, full and closed.
  KareTeslimi yanit = KareTeslimi::Alindi;
  std::vector<KareTeslimi> cagrilar;
  auto g = o.girdi();
  g.farklar = true;
  // The session gets no channel and must use the function. The environment's own channel still
  // exists and serves as the mailbox from which kare_al reads.
  g.kare_kanali = nullptr;
  g.kare_alici = [&](GelenKare&& k) {
    // Records the answer on every call, refused ones included, so the test can see that delivery
    // was retried and that it stopped.
    cagrilar.push_back(yanit);
    // The picture is moved out only when it is accepted. On any other answer it is left untouched,
    // so the session still has it to merge or offer again.
    if (yanit == KareTeslimi::Alindi) (void)o.kare_kanali->try_send(asio::error_code{}, std::move(k));
    return yanit;
  };
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    co_await akisla(h, baslik(KARO | 1, 10, W, H), u1, true);
    // Waits for the picture itself and not for the acknowledgement, so the first delivery is
    // certain to be over before the receiver starts to answer "full".
    kareler.push_back(co_await kare_al(o));
    yanit = KareTeslimi::Dolu;
    co_await akisla(h, baslik(KARO | 2, 20, W, H), u2, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 2); });
    co_await akisla(h, baslik(KARO | 3, 30, W, H), u3, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 3); });
    // At least two refusals show that the session keeps offering the picture. The answer is
    // changed only after that.
    KOSUL_BEKLE([&] { return std::count(cagrilar.begin(), cagrilar.end(), KareTeslimi::Dolu) >= 2; });
    yanit = KareTeslimi::Alindi;
    // No update has been sent since the answer changed, so this picture can arrive only through
    // the session's own retry.
    kareler.push_back(co_await kare_al(o));
    yanit = KareTeslimi::Kapali;
    co_await akisla(h, baslik(KARO | 4, 40, W, H), u4, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::OturumuBitir>(); });
    (void)co_await h.b.kapanmayi_bekle();
  };
  auto sonuc = calistir(o, io, s, std::move(g));
  EXPECT_TRUE(sonuc.bitti);
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  ASSERT_EQ(kareler.size(), 2u);
  EXPECT_TRUE(kareler[0].hucreler.empty());
  // The merged picture carries the number of the newest update in it.
  EXPECT_EQ(kareler[1].sira, KARO | 3);
  // Cells 1 and 19 come from the second update and cell 2 * 5 + 2 = 12 from the third, in
  // ascending order.
  EXPECT_EQ(kareler[1].hucreler, (std::vector<std::uint32_t>{1, 12, 19}));
  std::vector<std::uint32_t> ayna = kareler[0].pikseller;
  ASSERT_TRUE(hucreleri_uygula(ayna, W, H, kareler[1].hucreler, kareler[1].pikseller));
  EXPECT_EQ(ayna, karo_resmi(W, H, [](std::uint32_t c, std::uint32_t r) {
              if (c == 2 && r == 2) return MAVI;
              return (c == 1 && r == 0) || (c == 4 && r == 3) ? YESIL : KIRMIZI;
            }));
  // Kapandı dedikten sonra alıcı bir daha çağrılmaz.
  ASSERT_FALSE(cagrilar.empty());
  EXPECT_EQ(cagrilar.back(), KareTeslimi::Kapali);
  EXPECT_EQ(std::count(cagrilar.begin(), cagrilar.end(), KareTeslimi::Kapali), 1);
}

TEST_F(GoruntuleyiciOturumu, DatagramVeAkisKopyalariSiralanirKopyalarBirKezOnaylanir) {
  std::vector<OturumMesaji> gelenler;
  std::vector<GelenKare> kareler;
  // At 128x64 there are two tiles, left and right. Each update paints a different part, so
  // applying them in the wrong order would leave a visible mark.
  const auto u1 = duz_guncelleme(128, 64, KIRMIZI);
  const auto u2 = duz_guncelleme(128, 64, YESIL, {{1, 0}});
  const auto u3 = duz_guncelleme(128, 64, MAVI, {{0, 0}});
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    // Bilinmeyen türde bir akış ve numarası türüyle çelişen bir parça düşer, sonrakiler etkilenmez.
    GondermeAkisi bozuk = co_await akis_ac(h, 5);
    (void)co_await bozuk.bitir();
    // The stream type says H.264 while the number has the tile bit set. It must be dropped without
    // an acknowledgement, and the list below would show a 7 if it were not.
    co_await akisla(h, baslik(KARO | 7, 1, 128, 64, true), u1, false);

    // The updates leave in the order 3, 2, 1 and each also has a copy on the other path. Update 1
    // has to be waited for before 2 and 3 can be applied.
    co_await datagramla(h, baslik(KARO | 3, 30, 128, 64), u3, true);
    co_await datagramla(h, baslik(KARO | 2, 20, 128, 64), u2, true);
    co_await akisla(h, baslik(KARO | 1, 10, 128, 64), u1, true);
    co_await datagramla(h, baslik(KARO | 1, 10, 128, 64), u1, true);
    co_await akisla(h, baslik(KARO | 2, 20, 128, 64), u2, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 3); });
    // Geciken kopyalar: hepsi zaten teslim edilmiş numaralar.
    co_await akisla(h, baslik(KARO | 3, 30, 128, 64), u3, true);
    co_await datagramla(h, baslik(KARO | 2, 20, 128, 64), u2, true);
    // A new number after the late copies, so the host has an acknowledgement to wait for; the
    // copies themselves produce none.
    co_await akisla(h, baslik(KARO | 4, 40, 128, 64), u2, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 4); });
    kareler = co_await karo_resmini_bekle(o, KARO | 4);
    co_await cagiran_birakir(o, h);
    gelenler = h.gelenler;
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  EXPECT_EQ(alinanlar(gelenler), (std::vector<std::uint32_t>{KARO | 1, KARO | 2, KARO | 3, KARO | 4}));
  EXPECT_TRUE(turdekiler<OturumMesaji::GuncellemeUygulanamadi>(gelenler).empty());
  ASSERT_FALSE(kareler.empty());
  const auto& son = kareler.back();
  EXPECT_EQ(son.sira, KARO | 4);
  EXPECT_EQ(son.damga, 40u);
  // Step by step: red and red, then right green, then left blue, then right green again. The end
  // result is blue on the left and green on the right.
  EXPECT_EQ(son.pikseller, karo_resmi(128, 64, [](std::uint32_t c, std::uint32_t) { return c == 0 ? MAVI : YESIL; }));
}

TEST_F(GoruntuleyiciOturumu, KayipH264KaresiAnahtarKareIstetirSonrakiAnahtarKareyeAtlanir) {
  // 5. kare (numara 5) yeniden anahtar.
  const auto ornek = h264_ornegi(5, 320, 240, {0, 4});
  std::vector<OturumMesaji> gelenler;
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    // Translates the one-based sequence number into the zero-based index and returns the sending
    // coroutine, so frames can be left out or sent late.
    auto gonder = [&](std::uint32_t sira) {
      const auto& k = ornek.kodlanmis[sira - 1];
      return akisla(h, baslik(sira, sira, k.genislik, k.yukseklik, k.anahtar), k.veri, false);
    };
    co_await gonder(1);
    co_await gonder(2);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 2); });
    co_await gonder(4);  // 3 kayıp
    // Frame 4 arriving without 3 reveals the gap. It cannot be decoded correctly without its
    // predecessor, so the session asks for a new starting point.
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::AnahtarKareIste>(); });
    co_await gonder(3);  // geç gelen: anahtar kare beklenirken birikir, atlanınca atılır
    co_await gonder(5);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 5); });
    // Does not wait: the test expects an H.264 picture to be in the channel by the time its
    // acknowledgement has been read.
    kareler = bekleyen_kareler(o);
    co_await cagiran_birakir(o, h);
    gelenler = h.gelenler;
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  // Frames 3 and 4 are never acknowledged although both arrived, because the jump to keyframe 5
  // makes them useless.
  EXPECT_EQ(alinanlar(gelenler), (std::vector<std::uint32_t>{1, 2, 5}));
  // One gap leads to one request, even though more frames arrive before the keyframe.
  EXPECT_EQ(turdekiler<OturumMesaji::AnahtarKareIste>(gelenler).size(), 1u);
  std::vector<std::uint32_t> gosterilen;
  for (const auto& k : kareler) gosterilen.push_back(k.sira);
  EXPECT_EQ(gosterilen, (std::vector<std::uint32_t>{1, 2, 5}));
}

TEST_F(GoruntuleyiciOturumu, KayipVeUygulanamayanKaroGuncellemeleriNumarasiylaBildirilir) {
  std::vector<OturumMesaji> gelenler;
  std::vector<GelenKare> kareler;
  KaroGuncelleme genis;
  genis.genislik = 7681;
  genis.yukseklik = 64;
  genis.karolar.push_back(Karo{0, 0, KaroIcerigi::Duz{YESIL}});
  const Baytlar bozuk_genislik = ikili_kodla(genis);
  // Bytes that do not decode as a tile update at all, in contrast to the update above, which
  // decodes but cannot be applied.
  const Baytlar cozulmez = {0xFF, 0xFF, 0xFF};
  const Baytlar kirmizi = duz_guncelleme(128, 64, KIRMIZI);
  const Baytlar sol_mavi = duz_guncelleme(128, 64, MAVI, {{0, 0}});
  const Baytlar yesil = duz_guncelleme(128, 64, YESIL);
  const Baytlar sag_yesil = duz_guncelleme(128, 64, YESIL, {{1, 0}});
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    co_await akisla(h, baslik(KARO | 1, 1, 128, 64), kirmizi, true);
    co_await akisla(h, baslik(KARO | 3, 3, 128, 64), sol_mavi, true);  // 2 kayıp
    // Unlike an H.264 gap, a missing tile update does not stop the stream: the next one is applied
    // and the missing number is reported.
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 3); });
    co_await akisla(h, baslik(KARO | 2, 2, 128, 64), yesil, true);  // geç: atılır
    co_await akisla(h, baslik(KARO | 4, 4, 7681, 64), bozuk_genislik, true);
    co_await akisla(h, baslik(KARO | 5, 5, 128, 64), cozulmez, true);
    co_await akisla(h, baslik(KARO | 6, 6, 128, 64), sag_yesil, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 6); });
    kareler = co_await karo_resmini_bekle(o, KARO | 6);
    co_await cagiran_birakir(o, h);
    gelenler = h.gelenler;
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  // Both message kinds go into one list, 'a' for applied and 'k' for not applied, so their order
  // relative to each other is checked too.
  std::vector<std::pair<char, std::uint32_t>> olaylar;
  for (const auto& m : gelenler) {
    // Clearing the top bit turns 0x80000006 back into 6, which keeps the expected list readable.
    if (const auto* a = m.al<OturumMesaji::KareAlindi>()) olaylar.emplace_back('a', a->sira & ~KARO);
    if (const auto* k = m.al<OturumMesaji::GuncellemeUygulanamadi>()) olaylar.emplace_back('k', k->sira & ~KARO);
  }
  const std::vector<std::pair<char, std::uint32_t>> beklenen = {{'a', 1}, {'k', 2}, {'a', 3}, {'k', 4}, {'k', 5}, {'a', 6}};
  EXPECT_EQ(olaylar, beklenen);
  ASSERT_FALSE(kareler.empty());
  // 7681 genişlikli güncelleme tuvale dokunmadı: mavi-kırmızı üstüne yalnız sağ karo yeşil.
  EXPECT_EQ(kareler.back().pikseller,
            karo_resmi(128, 64, [](std::uint32_t c, std::uint32_t) { return c == 0 ? MAVI : YESIL; }));
}

TEST_F(GoruntuleyiciOturumu, EskiDamgaliKareOnaylanirAmaGosterilmez) {
  const auto ornek = h264_ornegi(3);
  std::vector<OturumMesaji> gelenler;
  std::vector<GelenKare> kareler;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    // The second frame has an older timestamp than the first, although its sequence number is
    // higher.
    const std::array<std::uint64_t, 3> damgalar{5000, 4000, 6000};
    for (std::uint32_t i = 0; i < 3; ++i) {
      const auto& k = ornek.kodlanmis[i];
      co_await akisla(h, baslik(i + 1, damgalar[i], k.genislik, k.yukseklik, k.anahtar), k.veri, false);
    }
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 3); });
    kareler = bekleyen_kareler(o);
    co_await cagiran_birakir(o, h);
    gelenler = h.gelenler;
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  // The late-stamped frame still has to go through the decoder, since frame 3 is not a keyframe
  // and may refer to it; only its display is skipped.
  EXPECT_EQ(alinanlar(gelenler), (std::vector<std::uint32_t>{1, 2, 3}));
  std::vector<std::uint64_t> gosterilen;
  for (const auto& k : kareler) gosterilen.push_back(k.damga);
  EXPECT_EQ(gosterilen, (std::vector<std::uint64_t>{5000, 6000}));
}

TEST(GoruntuleyiciOturumuBoyut, PencereBoyutuYalnizSurumIkidenItibarenVeYeterinceBuyukseGider) {
  // Each case gets its own environment, as the protocol version and window size have to be set
  // before the session starts.
  struct Durum {
    std::optional<std::uint16_t> hesap_surumu;  // boş: gerçek host kanıtları, sürüm 3
    std::uint32_t genislik, yukseklik;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> beklenen;
  };
  // The first two rows differ only in version. The next two show that both dimensions count:
  // 800x400 is wider than the accepted 640x480 but not as high, and it is not reported.
  const Durum durumlar[] = {
      {1, 1024, 768, std::nullopt},
      {2, 1024, 768, std::make_pair(1024u, 768u)},
      {std::nullopt, 800, 400, std::nullopt},
      {std::nullopt, 640, 480, std::make_pair(640u, 480u)},
      {std::nullopt, 0, 0, std::nullopt},  // pencere hiç boyut almadı: 20 × 50 ms sonra vazgeçilir
  };
  const auto ornek = h264_ornegi(1);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << d.hesap_surumu.value_or(3) << " " << d.genislik << "x" << d.yukseklik);
    asio::io_context io;
    HamHostOrtami o(io.get_executor());
    o.hesap_surumu = d.hesap_surumu;
    // Packed as the session reads it: 640x480 is stored as 640 << 32 | 480.
    o.boyut.store((std::uint64_t{d.genislik} << 32) | d.yukseklik);
    std::vector<OturumMesaji> gelenler;
    HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
      const auto& k = ornek.kodlanmis[0];
      co_await akisla(h, baslik(1, 1, k.genislik, k.yukseklik, true), k.veri, false);
      // Gives the session a defined point to reach before it is ended, and collects the messages
      // sent up to then.
      co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 1); });
      co_await cagiran_birakir(o, h);
      gelenler = h.gelenler;
    };
    auto sonuc = calistir(o, io, s, o.girdi());
    EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
    const auto boyutlar = turdekiler<OturumMesaji::GoruntuleyiciBoyutu>(gelenler);
    if (d.beklenen) {
      ASSERT_EQ(boyutlar.size(), 1u);
      EXPECT_TRUE(gelenler.front().tur_mu<OturumMesaji::GoruntuleyiciBoyutu>()) << "kabulden hemen sonra";
      EXPECT_EQ(boyutlar[0].genislik, d.beklenen->first);
      EXPECT_EQ(boyutlar[0].yukseklik, d.beklenen->second);
    } else {
      EXPECT_TRUE(boyutlar.empty());
    }
  }
}

TEST(GoruntuleyiciOturumuGecis, KarolaraGecisteIlkGuncellemeSonH264ResmininUstuneUygulanir) {
  struct Durum {
    std::optional<std::uint16_t> hesap_surumu;
    bool temel_var;
  };
  // On the real handshake the first tile update is laid over the last H.264 picture. With version
  // 2 the canvas starts out as zeros, so everything outside the new tile stays black.
  const Durum durumlar[] = {{std::nullopt, true}, {2, false}};
  const auto ornek = h264_ornegi(1);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.hesap_surumu.value_or(3));
    asio::io_context io;
    HamHostOrtami o(io.get_executor());
    o.hesap_surumu = d.hesap_surumu;
    std::vector<GelenKare> kareler;
    const Baytlar sol_ust = duz_guncelleme(320, 240, KIRMIZI, {{0, 0}});
    HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
      const auto& k = ornek.kodlanmis[0];
      co_await akisla(h, baslik(1, 1, k.genislik, k.yukseklik, true), k.veri, false);
      // The H.264 picture is taken before the tile update is sent, so it is known to have been
      // decoded and can serve as the reference for the second one.
      kareler.push_back(co_await kare_al(o));
      co_await akisla(h, baslik(KARO | 1, 2, 320, 240), sol_ust, true);
      kareler.push_back(co_await kare_al(o));
      co_await cagiran_birakir(o, h);
    };
    auto sonuc = calistir(o, io, s, o.girdi());
    EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
    ASSERT_EQ(kareler.size(), 2u);
    const auto& h264 = kareler[0];
    const auto& karo = kareler[1];
    ASSERT_EQ(karo.genislik, 320u);
    ASSERT_EQ(karo.yukseklik, 240u);
    // Mismatches are counted and checked once, so a fault gives one message instead of up to
    // 76800.
    std::size_t farkli = 0;
    for (std::uint32_t y = 0; y < 240; ++y) {
      for (std::uint32_t x = 0; x < 320; ++x) {
        const auto i = std::size_t(y) * 320 + x;
        const std::uint32_t beklenen = (x < 64 && y < 64) ? KIRMIZI : (d.temel_var ? h264.pikseller[i] : 0u);
        farkli += karo.pikseller[i] != beklenen;
      }
    }
    EXPECT_EQ(farkli, 0u);
  }
}

TEST_F(GoruntuleyiciOturumu, HostKullanicisiKesinceKarsiTaraftanKesildiMetniyleBiter) {
  const auto ornek = h264_ornegi(1);
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    const auto& k = ornek.kodlanmis[0];
    co_await akisla(h, baslik(1, 1, k.genislik, k.yukseklik, true), k.veri, false);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, 1); });
    // The host closes with the reason text that kesilme_metni recognises. Unlike a session ended
    // by the caller, this one must end with an error.
    h.b.kapat(1, "kesildi");
    (void)co_await h.b.kapanmayi_bekle();
  };
  auto sonuc = calistir(o, io, s, o.girdi());
  ASSERT_TRUE(sonuc.hata);
  EXPECT_EQ(*sonuc.hata, "Bağlantı karşı taraftan kesildi");
}

TEST_F(GoruntuleyiciOturumu, PanoIkiYondeAkarHostunDosyasiAlinirKlasorIstegiYanitlanmaz) {
  // Both permissions must be set before the run, because kabul_et puts them into the acceptance
  // message.
  o.dosya_izni = true;
  o.pano_izni = true;
  auto pano = std::make_shared<BellekPanosu>();
  // The process id in the name keeps parallel test runs out of each other's folder. Leftovers from
  // an earlier run are removed first, as the search below would find an old file as well.
  const auto klasor = std::filesystem::path(::testing::TempDir()) / ("goruntuleyici-alma-" + std::to_string(::getpid()));
  std::filesystem::remove_all(klasor);
  const std::string icerik = "merhaba dünya";
  const Baytlar dosya(icerik.begin(), icerik.end());
  std::optional<OturumMesaji::DosyaSonucu> sonuc_iletisi;
  std::vector<OturumMesaji> gelenler;
  std::optional<PanoIcerigi> uzaktan_gelen;
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    asio::steady_timer t(co_await asio::this_coro::executor);
    // Host panosu -> görüntüleyicinin panosu.
    const OturumMesaji::Pano uzak{PanoIcerigi::Metin{"uzaktan"}};
    (void)co_await test::ileti_gonder(*h.akis.yazma, uzak);
    // The host gets no message when its clipboard text has been applied, so the clipboard is
    // polled. The assignment inside the condition keeps the last value read, and an empty
    // clipboard counts as "not yet".
    while (!(uzaktan_gelen = pano->pano_oku()) || *uzaktan_gelen != PanoIcerigi(PanoIcerigi::Metin{"uzaktan"})) {
      t.expires_after(10ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    // Görüntüleyicinin yerel kopyalaması -> host.
    pano->kopyala(PanoIcerigi::Metin{"yerelden"});
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::Pano>(); });

    // Host bu bilgisayardan klasör ister: yanıt gelmez (aşağıda hiçbir KlasorListesi beklenmez).
    const OturumMesaji::KlasorIste klasor_iste{"/"};
    (void)co_await test::ileti_gonder(*h.akis.yazma, klasor_iste);

    // Hostun bir dosyası: teklif, kabul, veri akışı, sonuç.
    DosyaTeklifi teklif;
    // The same id links the offer, the viewer's consent and the header of the data stream.
    teklif.kimlik = 5;
    teklif.aktarim = 0x1234;
    teklif.adet = 1;
    // There is only one file in the transfer, so the total equals the size of this file.
    teklif.toplam = dosya.size();
    teklif.ad = "not.txt";
    teklif.boyut = dosya.size();
    (void)co_await test::ileti_gonder(*h.akis.yazma, teklif);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::DosyaKabul>(); });
    DosyaAkisBasligi ab;
    ab.kimlik = 5;
    ab.konum = 0;
    // The stream holds the framed header, then the raw file bytes and last the 32-byte SHA-256
    // digest. Neither the content nor the digest has a length prefix; the size is known from the
    // offer.
    Baytlar veri = uzunluklu(ikili_kodla(ab));
    veri.insert(veri.end(), dosya.begin(), dosya.end());
    const Bayt32 ozet = sha256_ozeti(dosya);
    veri.insert(veri.end(), ozet.begin(), ozet.end());
    co_await akis_gonder(h, 2, std::move(veri));
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return m.tur_mu<OturumMesaji::DosyaSonucu>(); });
    co_await cagiran_birakir(o, h);
    gelenler = h.gelenler;
  };
  auto g = o.girdi();
  // The session asks for the clipboard through a function. Returning the shared pointer gives it
  // the same in-memory clipboard that the scenario reads and writes.
  g.pano_erisimi = [pano] { return pano; };
  g.alma_klasoru = klasor;
  auto sonuc = calistir(o, io, s, std::move(g));
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;

  const auto panolar = turdekiler<OturumMesaji::Pano>(gelenler);
  // Exactly one: the text that came from the host must not be sent back to it as if it were a
  // local copy.
  ASSERT_EQ(panolar.size(), 1u);
  EXPECT_EQ(panolar[0].icerik, PanoIcerigi(PanoIcerigi::Metin{"yerelden"}));
  const auto kabuller = turdekiler<OturumMesaji::DosyaKabul>(gelenler);
  ASSERT_EQ(kabuller.size(), 1u);
  EXPECT_EQ(kabuller[0].kimlik, 5u);
  EXPECT_EQ(kabuller[0].konum, 0u);
  const auto sonuclar = turdekiler<OturumMesaji::DosyaSonucu>(gelenler);
  ASSERT_EQ(sonuclar.size(), 1u);
  EXPECT_TRUE(sonuclar[0].basarili) << sonuclar[0].hata.value_or("");
  EXPECT_TRUE(turdekiler<OturumMesaji::KlasorListesi>(gelenler).empty());
  // Searched recursively, so the test does not depend on whether the session puts the file into a
  // subfolder.
  std::optional<std::filesystem::path> bulunan;
  for (const auto& e : std::filesystem::recursive_directory_iterator(klasor))
    if (e.path().filename() == "not.txt") bulunan = e.path();
  ASSERT_TRUE(bulunan);
  std::ifstream f(*bulunan, std::ios::binary);
  const std::string okunan((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(okunan, icerik);
  std::filesystem::remove_all(klasor);
}

TEST(KesilmeMetni, HostunKapanisGerekcesindenSecilir) {
  using T = KapanmaNedeni::Tur;
  struct Durum {
    std::optional<KapanmaNedeni> neden;
    std::string metin;
  };
  // Builds one close reason. The optional return type lets the table hold "no reason known" as a
  // row of its own.
  auto n = [](T tur, bool karsidan, std::uint64_t kod, std::string neden) {
    KapanmaNedeni k;
    k.tur = tur;
    k.karsidan = karsidan;
    k.kod = kod;
    k.neden = std::move(neden);
    return std::optional<KapanmaNedeni>(k);
  };
  // The reason text counts only for an application close coming from the other side. "kesildi"
  // must be there in full, since "kesil" is not enough, and a suffix starting with "paylasim"
  // selects the sharing text, while an unknown suffix falls back to the general one.
  const Durum durumlar[] = {
      {n(T::Uygulama, true, 1, "kesildi"), "Bağlantı karşı taraftan kesildi"},
      {n(T::Uygulama, true, 1, "kesildi: paylasim kaldirildi"), "Paylaşım kaldırıldı; bağlantı kesildi"},
      {n(T::Uygulama, true, 0, "kesildi: paylasim"), "Paylaşım kaldırıldı; bağlantı kesildi"},  // kod bakılmaz
      {n(T::Uygulama, true, 1, "kesildi: başka"), "Bağlantı karşı taraftan kesildi"},
      {n(T::Uygulama, true, 0, "bitti"), "bağlantı kapandı"},
      {n(T::Uygulama, true, 2, "oturum"), "bağlantı kapandı"},
      {n(T::Uygulama, true, 0, "mesgul"), "bağlantı kapandı"},
      {n(T::Uygulama, true, 1, "kesil"), "bağlantı kapandı"},
      {n(T::Uygulama, false, 1, "kesildi"), "bağlantı kapandı"},  // kendi kapanışımız
      {n(T::BostaKalma, false, 0, ""), "bağlantı kapandı"},
      {n(T::Tasima, true, 0x12a, "kesildi"), "bağlantı kapandı"},
      {std::nullopt, "bağlantı kapandı"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(kesilme_metni(d.neden), d.metin) << (d.neden ? d.neden->neden : "-");
}

// Akışın okuyucusu ve bütünü eldeki akışın çözümü aynı akışları kabul eder, aynı parçayı verir.
TEST(ResimParcasiOku, YukSiniriVeBozukAkislar) {
  struct Durum {
    const char* ad;
    Baytlar akis;
    // An empty string differs from no value: reading must fail, but the wording is not checked.
    std::optional<std::string> hata;  // boş: okunur
    std::size_t yuk = 0;
  };
  const Baytlar bas = ikili_kodla(baslik(KARO | 9, 77, 10, 20));
  // The announced length and the number of bytes actually appended are separate, so a stream can
  // promise more than it holds. The header frame can be replaced through b.
  auto yuklu = [&](std::uint32_t duyurulan, std::size_t gercek, Baytlar b = {}) {
    if (b.empty()) b = uzunluklu(bas);
    // Length in four bytes, most significant first: 8388608 is 0x00800000 and becomes 00 80 00 00.
    b.push_back(static_cast<std::uint8_t>(duyurulan >> 24));
    b.push_back(static_cast<std::uint8_t>(duyurulan >> 16));
    b.push_back(static_cast<std::uint8_t>(duyurulan >> 8));
    b.push_back(static_cast<std::uint8_t>(duyurulan));
    b.resize(b.size() + gercek, 0xAB);
    return b;
  };
  Baytlar dev_baslik = {0x00, 0x10, 0x00, 0x01};  // 1048577 baytlık başlık çerçevesi
  std::vector<Durum> durumlar;
  // 8388608 bytes are 8 MiB, the largest payload still accepted.
  durumlar.push_back({"en büyük yük", yuklu(8388608, 8388608), std::nullopt, 8388608});
  durumlar.push_back({"boş yük", yuklu(0, 0), std::nullopt, 0});
  // No payload follows at all. The expected error is about size and not about an early end, so the
  // length has to be rejected before the reader tries to read the body.
  durumlar.push_back({"sınırın bir fazlası", yuklu(8388609, 0), "kare çok büyük"});
  durumlar.push_back({"yük erken biter", yuklu(100, 99), "early eof"});
  durumlar.push_back({"başlık çerçevesi sınırı aşar", dev_baslik, "çerçeve çok büyük (1048577 bayt)"});
  durumlar.push_back({"çözülemeyen başlık", yuklu(0, 0, uzunluklu(Baytlar{0xFF})), ""});
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    asio::io_context io;
    auto cift = bellek_akisi_cifti(io.get_executor());
    auto& yazan = cift.first;
    auto& okuyan = cift.second;
    std::optional<Sonuc<GelenParca>> sonuc;
    auto oku = [&]() -> Gorev<void> {
      (void)co_await yazan->yaz(d.akis);
      // The stream is written and ended before reading starts, so missing bytes appear as an early
      // end instead of a wait without end.
      yazan->bitir();
      // The reader is called after the type byte has been consumed, so the stream here does not
      // contain it and the type is passed as an argument.
      sonuc.emplace(co_await resim_parcasi_oku(*okuyan, true));
    };
    test::calistir(io, oku());
    ASSERT_TRUE(sonuc);
    Baytlar tamami{3};  // karo akışının tür baytı
    tamami.insert(tamami.end(), d.akis.begin(), d.akis.end());
    const auto elde = eldeki_resim_parcasi(tamami);
    // The two ways of reading must agree on acceptance in every case; the content is compared only
    // when there is some.
    ASSERT_EQ(elde.has_value(), sonuc->tamam());
    if (elde) {
      EXPECT_EQ(elde->veri, (*sonuc)->veri);
      EXPECT_EQ(elde->baslik, (*sonuc)->baslik);
      EXPECT_TRUE(elde->karo);
      EXPECT_FALSE(elde->datagramla);
      // Sondaki fazla baytlar okuyucu gibi yok sayılır; H.264 türü karo değildir, başka tür çözülmez.
      Baytlar fazlali = tamami;
      fazlali.push_back(0x55);
      EXPECT_EQ(eldeki_resim_parcasi(fazlali)->veri, elde->veri);
      tamami[0] = 1;
      EXPECT_FALSE(eldeki_resim_parcasi(tamami)->karo);
      tamami[0] = 2;
      EXPECT_FALSE(eldeki_resim_parcasi(tamami).has_value());
    }
    if (!d.hata) {
      ASSERT_TRUE(*sonuc) << sonuc->hata().zincir();
      EXPECT_EQ((*sonuc)->veri.size(), d.yuk);
      EXPECT_EQ((*sonuc)->baslik.sira, KARO | 9);
      EXPECT_EQ((*sonuc)->baslik.zaman, 77u);
      EXPECT_TRUE((*sonuc)->karo);
      EXPECT_FALSE((*sonuc)->datagramla);
    } else {
      ASSERT_FALSE(*sonuc);
      if (!d.hata->empty()) {
        EXPECT_EQ(sonuc->hata().zincir(), *d.hata);
      }
    }
  }
}

TEST(KontrolYazici, CerceveSinirinaSigmayanIletiYazilmazAkisSaglamKalir) {
  asio::io_context io;
  auto cift = bellek_akisi_cifti(io.get_executor());
  auto& yazan = cift.first;
  auto& okuyan = cift.second;
  std::shared_ptr<YazmaYarisi> yazma(std::move(yazan));
  KontrolYazici yazici(io.get_executor(), yazma);
  std::optional<Bos> buyuk;
  std::optional<Sonuc<OturumMesaji>> sonraki;
  auto yaz = [&]() -> Gorev<void> {
    // Two MiB of text cannot fit into one control frame.
    const OturumMesaji pano = OturumMesaji::Pano{PanoIcerigi::Metin{std::string(2 * 1024 * 1024, 'a')}};
    buyuk.emplace(co_await yazici.yaz(pano));
    const OturumMesaji alindi = OturumMesaji::KareAlindi{42};
    (void)co_await yazici.yaz(alindi);
    // Read from the other end of the pair. Receiving the small message first shows that not a
    // single byte of the refused one was written; a stray length or fragment would have broken the
    // framing.
    sonraki.emplace(co_await test::ileti_al(*okuyan));
  };
  test::calistir(io, yaz());
  ASSERT_TRUE(buyuk);
  ASSERT_FALSE(*buyuk);
  EXPECT_NE(buyuk->hata().zincir().find("ileti çok büyük"), std::string::npos) << buyuk->hata().zincir();
  ASSERT_TRUE(sonraki && *sonraki);
  EXPECT_EQ(**sonraki, OturumMesaji(OturumMesaji::KareAlindi{42}));
}

TEST_F(GoruntuleyiciOturumu, IzSatirlariSaniyedeEnCokBirKopyalarBirKezSayilir) {
  ::setenv("KESTROVA_IZ", "1", 1);
  std::vector<std::string> satirlar;
  // The run is timed so that the permitted number of trace lines can follow from its real
  // duration, however slow the machine is.
  const auto basla = std::chrono::steady_clock::now();
  HostSenaryosu s = [&](HamHost& h) -> Gorev<void> {
    const auto u = duz_guncelleme(128, 64, KIRMIZI);
    co_await datagramla(h, baslik(KARO | 1, 1, 128, 64), u, true);
    co_await akisla(h, baslik(KARO | 1, 1, 128, 64), u, true);
    co_await akisla(h, baslik(KARO | 2, 2, 128, 64), u, true);
    co_await ileti_bekle(h, [](const OturumMesaji& m) { return alindi_mi(m, KARO | 2); });
    co_await akisla(h, baslik(KARO | 2, 2, 128, 64), u, true);  // teslim edilmiş bir kopya
    asio::steady_timer t(co_await asio::this_coro::executor);
    // Keeps the session open until the first trace line has been written; ending it at once could
    // leave nothing to check.
    while (satirlar.empty()) {
      t.expires_after(50ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    co_await cagiran_birakir(o, h);
  };
  auto g = o.girdi();
  g.iz_yazici = [&](const std::string& satir) { satirlar.push_back(satir); };
  auto sonuc = calistir(o, io, s, std::move(g));
  const auto sure = std::chrono::steady_clock::now() - basla;
  ::unsetenv("KESTROVA_IZ");
  EXPECT_FALSE(sonuc.hata) << *sonuc.hata;
  ASSERT_FALSE(satirlar.empty());
  // At most one line per full second plus one: a run of 2.4 seconds may produce up to 3.
  EXPECT_LE(satirlar.size(), std::size_t(std::chrono::duration_cast<std::chrono::seconds>(sure).count()) + 1);
  unsigned toplam = 0;
  for (const auto& satir : satirlar) {
    unsigned d = 0, a = 0;
    // Both counters must be found, so a change in the wording of the line fails here.
    ASSERT_EQ(std::sscanf(satir.c_str(), "[iz-goruntuleyici] ilk gelen: datagram %u, akış %u", &d, &a), 2) << satir;
    EXPECT_EQ(satir.back(), '\n');
    toplam += d + a;
  }
  // Four parts were sent but carry only two different numbers. Which path wins for the first
  // update is not fixed, so the sum is checked and not the single counters. Adding up the lines
  // works because each one reports just its own period.
  EXPECT_EQ(toplam, 2u);
}


TEST(ParcaKanali, DoluykenGonderenBeklerSureliAlimDegerKaybetmezKapanisUyandirir) {
  asio::io_context io;
  // Room for two parts, so the third send has to wait.
  auto kanal = std::make_shared<ParcaKanali>(io.get_executor(), 2);
  auto parca = [](std::uint32_t sira) {
    GelenParca p;
    p.baslik.sira = sira;
    return p;
  };
  std::vector<bool> gonderimler;
  std::vector<std::uint32_t> alinan;
  bool bos_dondu = false;
  auto gonderen = [&]() -> Gorev<void> {
    for (std::uint32_t i = 1; i <= 4; ++i) {
      GelenParca p = parca(i);
      // The result is stored only after the send has returned, so the length of gonderimler tells
      // the other coroutine how many sends have finished.
      gonderimler.push_back(co_await kanal->gonder(std::move(p)));
    }
  };
  auto bos_al = [&]() -> Gorev<void> {
    // Nothing has been sent yet, so the timed receive must come back without a value instead of
    // waiting on. It also must not swallow a part sent later, which the complete sequence at the
    // end confirms.
    auto ilk = co_await kanal->al(std::chrono::milliseconds(1));
    bos_dondu = !ilk;
  };
  test::calistir(io, bos_al());
  auto alan = [&]() -> Gorev<void> {
    asio::steady_timer t(co_await asio::this_coro::executor);
    // Gönderen iki parçadan sonra beklemede: kapasite dolu.
    while (kanal->bekleyen() < 2) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
    // The third send is still waiting and has recorded nothing.
    EXPECT_EQ(gonderimler.size(), 2u);
    for (int i = 0; i < 3; ++i) {
      // The long limit is there only so that a fault appears as a missing value instead of a test
      // that hangs.
      auto p = co_await kanal->al(std::chrono::seconds(10));
      if (p) alinan.push_back(p->baslik.sira);
    }
    // Dördüncü parça yer açılınca girer; kapanıştan sonra da kuyrukta kalanlar alınır.
    while (gonderimler.size() < 4) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
    // Closed with the fourth part still in the queue. The next receive must return it, the one
    // after that finds nothing, and a new send is refused.
    kanal->kapat();
    auto son = co_await kanal->al(std::chrono::seconds(10));
    if (son) alinan.push_back(son->baslik.sira);
    auto kapali = co_await kanal->al(std::chrono::seconds(10));
    EXPECT_FALSE(kapali);
    GelenParca gec = parca(5);
    EXPECT_FALSE(co_await kanal->gonder(std::move(gec)));
  };
  auto a = alan();
  auto g = gonderen();
  // The coroutines are passed in as parameters and not captured: parameters are moved into the
  // coroutine's own frame and so outlive the temporary lambda.
  test::calistir(io, [](auto a, auto g) -> Gorev<void> { co_await (std::move(a) && std::move(g)); }(std::move(a), std::move(g)));
  EXPECT_TRUE(bos_dondu);
  EXPECT_EQ(alinan, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(gonderimler, (std::vector<bool>{true, true, true, true}));
}

TEST(ParcaKanali, KapanisYerBekleyenGondereniUyandirir) {
  asio::io_context io;
  // With a single place and no receiver, the second send can never succeed; only closing the
  // channel can end its wait.
  auto kanal = std::make_shared<ParcaKanali>(io.get_executor(), 1);
  std::vector<bool> gonderimler;
  auto gonderen = [&]() -> Gorev<void> {
    for (int i = 0; i < 2; ++i) {
      GelenParca p;
      gonderimler.push_back(co_await kanal->gonder(std::move(p)));
    }
  };
  auto kapatan = [&]() -> Gorev<void> {
    asio::steady_timer t(co_await asio::this_coro::executor);
    // Closes only after the first send has been recorded, so that one counts as successful.
    while (gonderimler.empty()) {
      t.expires_after(std::chrono::milliseconds(1));
      co_await t.async_wait(asio::use_awaitable);
    }
    kanal->kapat();
  };
  auto g = gonderen();
  auto k = kapatan();
  test::calistir(io, [](auto g, auto k) -> Gorev<void> { co_await (std::move(g) && std::move(k)); }(std::move(g), std::move(k)));
  // The waiting sender is woken with false, which tells it that its part was not taken.
  EXPECT_EQ(gonderimler, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kestrova
