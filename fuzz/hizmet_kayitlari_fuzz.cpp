// Hizmet tarafının diskten okuduğu metin kayıtları: oturum tablosu (`oturumlar.txt`) ve hizmet
// yöneticisinin hizmet yapılandırması (JSON). İlk bayt okuyucuyu seçer, kalanı metindir.
// Oturum tablosu: her kimlik bir kez, "oturum yok" kimliği tabloda yok, sözcükler boşluksuz; tablo
// kendi biçiminde yeniden yazılıp okununca aynı tablo çıkmalı. Yapılandırma: okunan kayıt yazılıp
// yeniden okununca aynı olmalı, ikinci yazım birincisiyle aynı; hata eylemi seçimi her sayıda
// eylemlerin içinden seçmeli.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/oturum_tablosu.hpp"

namespace {

using namespace kestrova;

bool bosluklu(std::string_view s) {
  return s.empty() || s.find_first_of(" \t\r\n") != std::string_view::npos;
}

std::string tabloyu_yaz(const OturumTablosu& t) {
  std::string m;
  if (t.konsol != OTURUM_YOK) m += "konsol " + std::to_string(t.konsol) + "\n";
  for (const auto& o : t.oturumlar) {
    m += "oturum " + std::to_string(o.kimlik) + (o.etkin ? " etkin " : " kopuk ");
    m += (o.kullanici.empty() ? std::string("-") : o.kullanici) + " " + (o.ekran ? *o.ekran : std::string("-")) + "\n";
  }
  return m;
}

void oturum_tablosu_sina(std::string_view metin) {
  const OturumTablosu t = oturum_tablosu_coz(metin);
  std::set<std::uint32_t> kimlikler;
  for (const auto& o : t.oturumlar) {
    if (o.kimlik == OTURUM_YOK || !kimlikler.insert(o.kimlik).second) std::abort();
    if (!o.kullanici.empty() && (bosluklu(o.kullanici) || o.kullanici == "-")) std::abort();
    if (o.ekran && (bosluklu(*o.ekran) || *o.ekran == "-")) std::abort();
    if (t.bul(o.kimlik) != &o) std::abort();
  }
  if (oturum_tablosu_coz(tabloyu_yaz(t)) != t) std::abort();
  const std::uint32_t secilen = host_oturumu_sec(t);
  if (secilen != OTURUM_YOK && secilen != t.konsol && !t.bul(secilen)) std::abort();
}

void yapilandirma_sina(std::string_view metin) {
  auto y = hizmet_yapilandirmasi_oku(metin);
  if (!y) return;
  const std::string bir = hizmet_yapilandirmasi_yaz(*y);
  auto y2 = hizmet_yapilandirmasi_oku(bir);
  if (!y2 || !(*y2 == *y)) std::abort();
  if (hizmet_yapilandirmasi_yaz(*y2) != bir) std::abort();
  const auto simdi = std::chrono::steady_clock::now();
  for (std::uint32_t onceki : {0u, 1u, 2u, 1000u}) {
    const HataKarari k = hata_eylemi_sec(*y, onceki, simdi - std::chrono::seconds(1), simdi);
    if (k.sayi == 0) std::abort();
    if (k.yeniden_baslat && y->hata_eylemleri.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  if (boy == 0) return 0;
  const std::string_view metin(reinterpret_cast<const char*>(veri + 1), boy - 1);
  if (veri[0] & 1)
    yapilandirma_sina(metin);
  else
    oturum_tablosu_sina(metin);
  return 0;
}
