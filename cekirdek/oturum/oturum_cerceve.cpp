// Oturum iletilerinin çerçeveleri: hepsi paylaşılan çerçeve modülüne iletilir.
#include <sodium.h>

#include "cekirdek/oturum/oturum_ic.hpp"
#include "cekirdek/tel/cerceve.hpp"

namespace kestrova::oturum_ic {

// Connects session messages to the shared framing functions, adding the version suffix on the
// first message, refusal replies and wiping of secret text. The build stops if the two frame
// limits ever differ.
static_assert(CERCEVE_SINIRI == kestrova::CERCEVE_SINIRI);

Gorev<Sonuc<Baytlar>> cerceve_al(OkumaYarisi& okuma) { return cerceve_oku(okuma); }

Gorev<Bos> cerceve_gonder(YazmaYarisi& yazma, std::span<const std::uint8_t> govde) {
  return cerceve_yaz(yazma, govde);
}

Gorev<Sonuc<OturumMesaji>> ileti_oku(OkumaYarisi& okuma) { return mesaj_oku<OturumMesaji>(okuma); }

Gorev<Bos> govdeyi_gonder(YazmaYarisi& yazma, Baytlar govde) { return sahipli_cerceve_yaz(yazma, std::move(govde)); }

Gorev<Sonuc<IlkIleti>> ilk_ileti_oku(OkumaYarisi& okuma) {
  auto govde = co_await cerceve_oku(okuma);
  if (!govde) co_return std::move(govde).hata();
  auto m = ikili_coz_kalanla<OturumMesaji>(*govde);
  if (!m) co_return m.hata().hata();
  // Bytes left after the decoded message are read as the version suffix, so decoding must tolerate
  // a remainder here.
  IlkIleti ilk{std::move(m->deger), surum_eki_oku(m->kalan)};
  co_return ilk;
}

OturumMesaji ret_yaniti(std::string neden) {
  return OturumMesaji::Yanit{false, std::move(neden), false, false, false};
}

void metni_sil(std::string& s) {
  // Wipes before clearing, because clear only resets the length and leaves the characters in
  // memory.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace kestrova::oturum_ic
