// Adres defteri testlerinin ortamı: sınama hesap sunucusu (defter yollarıyla) ve aynı firmaya
// kayıtlı bilgisayarlar. Her bilgisayarın kendi veri klasörü (LOCALAPPDATA), kimliği ve cihaz
// jetonu vardır; süreç içindeki çağrılar `etkin` kapsamındaki bilgisayarın klasörüyle çalışır
// (anahtar deposu klasöre göredir). Ev klasörü ve ortak klasör bilgisayarlar arasında ortaktır.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cekirdek/tel/ikili.hpp"
#include "kestrova/defter/defter.hpp"
#include "tests/ortak/hesap_ortami.hpp"
#include "tests/ortak/ortam_ortak.hpp"
#include "tests/sunucular/defter_yollari.hpp"

namespace kestrova::json {
class Deger;
}

namespace kestrova::test {

inline constexpr std::string_view SINAMA_FIRMASI = "firma-1";

struct SinamaBilgisayari {
  std::filesystem::path yerel;  // LOCALAPPDATA değeri
  Bayt32 acik{};
  Defter defter;  // önbelleksiz
};

class DefterOrtami {
 public:
  DefterOrtami();

  // Yeni bir bilgisayar: klasörü, kimliği ve firmaya kaydı (cihaz-kaydi.json); etkin bilgisayar
  // değişmez.
  SinamaBilgisayari bilgisayar_ekle(const std::string& ad);
  // Kapsam boyunca süreç içi çağrılar `b`nin klasörüyle çalışır.
  std::unique_ptr<OrtamDegiskeni> etkin(const SinamaBilgisayari& b) const;

  DefterYollari& sunucu() { return hesap.sunucu.defter(); }
  FirmaDefteri sunucu_defteri() { return sunucu().defter(std::string(SINAMA_FIRMASI)); }

  HesapOrtami hesap;
  SinamaBilgisayari a;  // kuruluşta etkin olan
};

// İsteğin gövdesi JSON değeri olarak; okunamazsa null.
json::Deger istek_govdesi(const HttpIstegi& istek);

// Defter sınamalarının düzeneği: her sınamaya yeni bir ortam; güven dosyası yalnız kök hesabında
// geçerli olduğundan başka hesapta sınama atlanır.
class DefterSinamasi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HesapOrtami::kullanilabilir()) GTEST_SKIP() << "güven dosyası yalnız kök hesabında geçerli";
    ortam = std::make_unique<DefterOrtami>();
  }
  HesapSunucusu& sunucu() { return ortam->hesap.sunucu; }
  Defter& defter() { return ortam->a.defter; }

  std::unique_ptr<DefterOrtami> ortam;
};

}  // namespace kestrova::test
