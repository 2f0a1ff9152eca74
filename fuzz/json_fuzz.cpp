// JSON okuyucusu: her girdide çökme, temizleyici bildirimi ya da sınırsız bellek olmamalı;
// okunan genel değer yazılıp yeniden okununca aynı değer çıkmalı.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrova/kayitlar/json_tanim.hpp"
#include "kestrova/kayitlar/kayit_bicimleri.hpp"

namespace {

using kestrova::json::alan;
using kestrova::json::Varlik;

// Runs one input text through the JSON readers. The generic value, the Dis record and the tagged
// variant are written out and read back, and a mismatch aborts. The tree reads and the
// application's own readers have their results dropped, so there only a crash or sanitizer report
// counts. The structs here supply the field tables that drive the record readers.
enum class Renk { Mavi, Yesil, Gri };

struct Ic {
  std::uint32_t m = 0;
  std::optional<std::string> ad;
  static const kestrova::json::KayitTanimi& json_tanimi() {
    static const kestrova::json::KayitTanimi t("Ic", {alan<&Ic::m>("m"), alan<&Ic::ad>("ad", Varlik::Secimli)});
    return t;
  }
};

struct Dis {
  std::string ad;
  std::uint16_t port = 0;
  std::int64_t surum = 0;
  // Starts as true, and renk as Gri, so an untouched field differs from a zeroed one.
  bool bayrak = true;
  Renk renk = Renk::Gri;
  std::vector<std::uint8_t> baytlar;
  std::vector<Ic> icler;
  std::map<std::string, std::string> harita;
  std::pair<std::string, std::uint64_t> cift;
  kestrova::json::Deger serbest;
  static const kestrova::json::KayitTanimi& json_tanimi() {
    static const kestrova::json::KayitTanimi t(
        "Dis", {alan<&Dis::ad>("ad"), alan<&Dis::port>("port", Varlik::Varsayilanli),
                alan<&Dis::surum>("surum", Varlik::Varsayilanli), alan<&Dis::bayrak>("bayrak", Varlik::Varsayilanli),
                alan<&Dis::renk>("renk", Varlik::Varsayilanli), alan<&Dis::baytlar>("baytlar", Varlik::Varsayilanli),
                alan<&Dis::icler>("icler", Varlik::Varsayilanli), alan<&Dis::harita>("harita", Varlik::Varsayilanli),
                alan<&Dis::cift>("cift", Varlik::Varsayilanli), alan<&Dis::serbest>("serbest", Varlik::Varsayilanli)});
    return t;
  }
};

struct Tamam {
  static const kestrova::json::KayitTanimi& json_tanimi() {
    static const kestrova::json::KayitTanimi t("Tamam", {});
    return t;
  }
};

}  // namespace

template <>
struct kestrova::json::SayimAdlari<Renk> {
  // Listed in enumerator order: Mavi is 0, Yesil 1, Gri 2.
  static constexpr std::array<std::string_view, 3> adlar{"Mavi", "Yesil", "Gri"};
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
  using namespace kestrova;
  std::string_view g(reinterpret_cast<const char*>(veri), boy);

  auto d = json_deger_oku(g);
  if (d) {
    std::string yazi = json_degeri_yaz(*d);
    auto e = json_deger_oku(yazi);
    // The failed read is tested first, because e may be dereferenced only when it holds a value.
    if (!e || !(*e == *d)) std::abort();
    // Ağaç kipi de aynı değerden okur.
    (void)json::agactan_oku<Dis>(*d);
    (void)json::agactan_oku<std::vector<Ic>>(*d);
  }
  auto k = json::oku<Dis>(g);
  if (k) {
    auto r = json::oku<Dis>(json::yaz(*k));
    auto s = json::oku<Dis>(json::girintili_yaz(*k));
    // Dis defines no equality, so records are compared through their compact text; the indented
    // form is read back and rewritten compactly for the same reason.
    if (!r || !s || json::yaz(*r) != json::yaz(*k) || json::yaz(*s) != json::yaz(*k)) std::abort();
  }
  auto t = json::etiketli_oku<std::variant<Dis, Tamam, Ic>>(g, "Ileti");
  if (t) {
    auto r = json::etiketli_oku<std::variant<Dis, Tamam, Ic>>(json::etiketli_yaz(*t), "Ileti");
    // Compares only which alternative was chosen (Dis 0, Tamam 1, Ic 2), not its contents.
    if (!r || r->index() != t->index()) std::abort();
  }
  // Uygulamanın kayıtları.
  (void)ayarlar_json_oku(g);
  (void)bilet_json_oku(g);
  (void)son_baglantilar_json_oku(g);
  (void)kayit_icerigi_json_oku(g);
  (void)anahtarlar_json_oku(g);
  (void)bilgisayarlarim_oku(g);
  (void)kisi_listesi_oku(g);
  (void)zaman_coz(g);
  // Moves the value out of d, so any new check that needs d must come before this.
  if (d) (void)degerden_ham_oku(std::move(*d));
  (void)metin_haritasi_json_oku(g);
  (void)metin_kumesi_oku(g);
  (void)pano_dosyalari_json_oku(g);
  return 0;
}
