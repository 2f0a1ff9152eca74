// Kurulum izlerinin Linux biçimi: güvenlik duvarı kuralları, kayıt deposunun makine kökünde kural
// başına bir metin değeridir (Windows'un kural deposundaki biçim: "v2.30|Name=…|Desc=…|App=…|…|",
// değerin adı kuralın kimliği); kısayollar masaüstü girdisi metinleridir.
#include "kestrova/hizmet/kurulum_izleri.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <fmt/core.h>
#include <sodium.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/kayit_defteri.hpp"
#include "kestrova/kayitlar/masaustu_girdisi_linux.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

#ifndef KESTROVA_KISAYOL_SIMGESI
#error "kısayol simgesinin yolu tanımlı değil"
#endif

// Uygulama simgesi (256 × 256 PNG), olduğu gibi (.incbin).
__asm__(".pushsection .rodata\n"
        ".global kestrova_kisayol_simgesi_basi\n"
        ".hidden kestrova_kisayol_simgesi_basi\n"
        "kestrova_kisayol_simgesi_basi:\n"
        ".incbin \"" KESTROVA_KISAYOL_SIMGESI "\"\n"
        ".global kestrova_kisayol_simgesi_sonu\n"
        ".hidden kestrova_kisayol_simgesi_sonu\n"
        "kestrova_kisayol_simgesi_sonu:\n"
        ".byte 0\n"
        ".popsection\n");
// Only the addresses of these labels matter: the icon is the bytes from the first up to, but not
// including, the second, so the zero byte after the end label is not part of it.
extern "C" const unsigned char kestrova_kisayol_simgesi_basi[];
extern "C" const unsigned char kestrova_kisayol_simgesi_sonu[];

namespace kestrova {

namespace {

// Only 1 maps to In and to Allow; other numbers become Out or Block. With yon 1, eylem 2 and etkin
// true the text holds Dir=In|Action=Block and ends in Active=TRUE|. Fields go in unescaped, so a
// name must hold no bar for kural_adi to read it back whole.
std::string kural_metni(const GuvenlikDuvariKurali& k) {
  return fmt::format("v2.30|Name={}|Desc={}|App={}|Protocol={}|Dir={}|Action={}|Profile={}|Active={}|", k.ad, k.aciklama,
                     k.uygulama, k.protokol, k.yon == 1 ? "In" : "Out", k.eylem == 1 ? "Allow" : "Block", k.profiller,
                     k.etkin ? "TRUE" : "FALSE");
}

// Metnin "Name=" alanı.
std::optional<std::string> kural_adi(std::string_view metin) {
  // The bar in front ties the match to the start of a field, and 6 is the length of "|Name=". From
  // "v2.30|Name=A|Desc=B|" this cuts "A"; with no closing bar, the rest of the text is the name.
  const auto bas = metin.find("|Name=");
  if (bas == std::string_view::npos) return std::nullopt;
  const auto ad = metin.substr(bas + 6);
  return std::string(ad.substr(0, ad.find('|')));
}

// Bu adlı ilk kuralın kimliği (değerin adı).
std::optional<std::string> kural_kimligi(std::string_view ad) {
  for (const auto& [kimlik, deger] : degerleri_oku(KayitKoku::YerelMakine, GUVENLIK_DUVARI_ANAHTARI)) {
    const auto* metin = std::get_if<std::string>(&deger);
    // Values of another type are passed over. A text without a name field yields an empty
    // optional, which equals no name, not even an empty one.
    if (metin && kural_adi(*metin) == ad) return kimlik;
  }
  return std::nullopt;
}

class DepoGuvenlikDuvari final : public GuvenlikDuvari {
 public:
  Sonuc<bool> var_mi(std::string_view ad) override { return kural_kimligi(ad).has_value(); }
  // Deletes one value per call; if several rules share the name, the others stay and var_mi still
  // answers true.
  Bos kaldir(std::string_view ad) override {
    auto kimlik = kural_kimligi(ad);
    if (!kimlik) return Hata(fmt::format("{}: kural bulunamadı", ad));
    return deger_sil(KayitKoku::YerelMakine, GUVENLIK_DUVARI_ANAHTARI, *kimlik);
  }
  Bos ekle(const GuvenlikDuvariKurali& kural) override {
    // The identifier is random, not derived from the name, so adding the same rule twice stores
    // two values. Doubled braces print as one.
    const std::string kimlik = fmt::format("{{{:08x}-{:08x}}}", randombytes_random(), randombytes_random());
    return metin_degeri_yaz(KayitKoku::YerelMakine, GUVENLIK_DUVARI_ANAHTARI, kimlik, kural_metni(kural));
  }
};

}  // namespace

Sonuc<std::unique_ptr<GuvenlikDuvari>> guvenlik_duvarini_ac() {
  return std::unique_ptr<GuvenlikDuvari>(std::make_unique<DepoGuvenlikDuvari>());
}

namespace platform {

Bos kisayol_yaz(const std::filesystem::path& yol, const std::filesystem::path& program, const std::filesystem::path& simge,
                std::string_view aciklama) {
  std::error_code hk;
  std::filesystem::create_directories(yol.parent_path(), hk);
  // Exec is a command line with its own quoting, hence exec_argumani; Path takes the bare folder,
  // so /opt/k/host gives Path=/opt/k.
  const std::string metin = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Kestrova\nComment={}\nExec={}\nPath={}\nIcon={}\nTerminal=false\n"
      "Categories=Network;RemoteAccess;\n",
      aciklama, exec_argumani(program.string()), program.parent_path().string(), simge.string());
  return dosya_atomik_yaz(yol, metin, 0644);
}

Bos kisayol_simgesini_yaz(const std::filesystem::path& yol) {
  std::error_code hk;
  std::filesystem::create_directories(yol.parent_path(), hk);
  const std::span<const std::uint8_t> png(reinterpret_cast<const std::uint8_t*>(kestrova_kisayol_simgesi_basi),
                                          static_cast<std::size_t>(kestrova_kisayol_simgesi_sonu - kestrova_kisayol_simgesi_basi));
  return dosya_atomik_yaz(yol, png, 0644);
}

}  // namespace platform

}  // namespace kestrova
