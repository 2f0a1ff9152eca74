/*
 * Builds QUIC endpoints on the loopback address and joins them into connected pairs for tests.
 * QuicCifti owns a host and a client endpoint; the system picks the host port, so hedef() reads it
 * back from the endpoint. The two coroutines that build pairs run connect and accept at the same
 * time, because the accept can't finish until a client connects. One reports failure by exception,
 * the other by a returned error.
 */
#include "tests/ortak/quic_cifti.hpp"

#include <stdexcept>

#include "tests/ortak/bellek_baglanti.hpp"

namespace kestrova::test {

SoketAdresi geri_dongu(std::uint16_t kapi) { return SoketAdresi(asio::ip::make_address("127.0.0.1"), kapi); }

SoketAdresi adresi(const Uc& u) {
  return SoketAdresi(asio::ip::make_address("127.0.0.1"), u.yerel_adres().port());
}

QuicCifti::QuicCifti() {
  yeni_host();
  auto i = istemci_ucu_kur(OTURUM_ETIKETI);
  if (!i) throw std::runtime_error(i.hata().zincir());
  istemci = *i;
}

QuicCifti::~QuicCifti() { kapat(); }

void QuicCifti::kapat() {
  if (istemci) istemci.kapat();
  if (host) host.kapat();
  // The emptied handles make a second kapat() skip both closes, so an explicit call followed by
  // the destructor does no harm.
  istemci = Uc{};
  host = Uc{};
}

void QuicCifti::yeni_host() {
  // On the first call, from the constructor, host is still empty. Later calls may get another
  // port, so ask hedef() again afterwards.
  if (host) host.kapat();
  auto h = host_ucu_kur(geri_dongu());
  if (!h) throw std::runtime_error(h.hata().zincir());
  host = *h;
}

SoketAdresi QuicCifti::hedef() const { return geri_dongu(host.yerel_adres().port()); }

namespace {
// Takes its arguments by value so that they live in the coroutine frame while it runs in the
// background.
Gorev<Sonuc<Baglanti>> baglan(Uc uc, SoketAdresi hedef) { co_return co_await uc.baglan(hedef); }
}  // namespace

Gorev<BaglantiCifti> baglanti_cifti_kur(Uc host, Uc istemci, SoketAdresi hedef) {
  // İstemci arka planda bağlanır, host bu arada kabul eder.
  auto istemci_yani = arka_planda(co_await asio::this_coro::executor, baglan(istemci, hedef));
  auto hb = co_await host.kabul_et();
  if (!hb) throw std::runtime_error(hb.hata().zincir());
  // The background task fills deger, so it may be read only after this wait.
  co_await istemci_yani->bekle();
  auto& ib = *istemci_yani->deger;
  if (!ib) throw std::runtime_error(ib.hata().zincir());
  co_return BaglantiCifti{*hb, *ib};
}

Gorev<Sonuc<TasimaCifti>> tasima_cifti_kur(UcSecenekleri ss, UcSecenekleri is) {
  TasimaCifti c;
  auto su = host_ucu_kur(geri_dongu(), ss);
  if (!su) co_return basarisiz(su.hata());
  auto iu = es_ucu_kur(is);
  if (!iu) co_return basarisiz(iu.hata());
  c.sunucu = *su;
  c.istemci = *iu;
  using namespace asio::experimental::awaitable_operators;
  // Results come in operand order: kb is the accept, bb the connect. The connect error is checked
  // first, so it wins if both fail.
  auto [kb, bb] = co_await (c.sunucu.kabul_et() && c.istemci.baglan(adresi(c.sunucu)));
  if (!bb) co_return basarisiz(bb.hata());
  if (!kb) co_return basarisiz(kb.hata());
  c.s = *kb;
  c.i = *bb;
  co_return c;
}

void ornek_host_kimligi(HostBaglami& b) {
  b.ad = std::string(ORNEK_HOST_ADI);
  b.klavye = "tr-q";
  b.numara->store(ORNEK_HOST_NUMARASI);
  b.anahtar = AnahtarCifti::uret();
  b.gecici_sifre->yaz(std::string(ORNEK_SIFRE));
}

ElSikismaGirdisi ornek_izleyici(std::string sifre, AnahtarCifti anahtar) {
  ElSikismaGirdisi g;
  g.sifre = std::move(sifre);
  g.anahtar = std::move(anahtar);
  g.ad = "izleyici";
  g.klavye = "en-us";
  g.numara = ORNEK_IZLEYICI_NUMARASI;
  return g;
}

}  // namespace kestrova::test
