// Bağlanmanın ölçüm izi, ayrı süreçlerle ve geri döngüde: host ile görüntüleyiciye (Xvfb'de) aynı
// KESTROVA_OLCUM_ZAMAN_IZI dosyası verilir. İlk resim sunulana dek bütün adımlar yazılır, damgaları
// akışın sırasındadır (host şifre kanıtlanmadan ekranı yakalamaz); iz şifreyi ve numarayı taşımaz,
// satırları "<adım> <mikrosaniye>" biçimindedir. Değişken yokken hiçbir iz dosyası yazılmaz.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"
#include "tests/ortak/x_sunucusu.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::CalisanProgram;

std::optional<std::string> satir_alani(const std::vector<std::string>& satirlar, std::string_view onek) {
  for (const auto& s : satirlar)
    if (s.starts_with(onek)) return s.substr(onek.size());
  return std::nullopt;
}

// İzin adımları (her adımın ilk satırı) ve biçime uymayan satırlar.
struct Iz {
  std::map<std::string, std::int64_t> adimlar;
  std::vector<std::string> bozuk;
};

Iz iz_oku(const fs::path& dosya) {
  Iz iz;
  const std::string metin = test::oku(dosya);
  const std::regex satir_bicimi("([a-z_.]+) ([0-9]+)");
  std::size_t bas = 0;
  while (bas < metin.size()) {
    const std::size_t son = metin.find('\n', bas);
    if (son == std::string::npos) break;  // yarım satır: henüz yazılıyor
    const std::string satir = metin.substr(bas, son - bas);
    bas = son + 1;
    std::smatch m;
    if (!std::regex_match(satir, m, satir_bicimi)) {
      iz.bozuk.push_back(satir);
      continue;
    }
    iz.adimlar.emplace(m[1].str(), std::stoll(m[2].str()));
  }
  return iz;
}

TEST(BaglanmaIzi, AdimlarSirasiylaYazilirGizliBilgiYok) {
  test::XSunucusu x("1280x720x24");
  if (!x.hazir()) GTEST_SKIP() << "Xvfb yok";
  test::GeciciDizin dizin;
  const fs::path iz_dosyasi = dizin.yol() / "zaman-izi";
  const std::string iz = "KESTROVA_OLCUM_ZAMAN_IZI=" + iz_dosyasi.string();

  // Kalıcı şifre: tek kullanımlık şifre ilk bağlanmadan sonra değişir, iki bağlanma da bununla.
  const std::optional<std::string> sifre = "iz-sinamasi-sifresi-7";
  const std::string host_verisi = "LOCALAPPDATA=" + (dizin.yol() / "h").string();
  const auto belirle =
      test::program_calistir(test::program_yolu(), {"host", "--kalici-sifre-belirle", *sifre}, {"DISPLAY", host_verisi});
  ASSERT_EQ(belirle.kod, 0) << belirle.hata;
  CalisanProgram host(test::program_yolu(), {"host", "--sentetik", "--sunucu-yok", "--port", "0"},
                      {"DISPLAY", iz, host_verisi});
  ASSERT_TRUE(host.satiri_bekle("Bağlantı bekleniyor…")) << host.hata();
  const auto adres = satir_alani(host.satirlar(), "  Adres  : ");
  const auto numara = satir_alani(host.satirlar(), "  Numara : ");
  ASSERT_TRUE(adres && numara) << host.hata();
  const std::string kapi = adres->substr(adres->rfind(':') + 1);

  CalisanProgram izleyici(test::program_yolu(), {"baglan", "127.0.0.1:" + kapi, "--sifre", *sifre},
                          {"DISPLAY=" + x.gosterge(), iz, "LOCALAPPDATA=" + (dizin.yol() / "v").string()});
  ASSERT_TRUE(izleyici.bekle([&] { return iz_oku(iz_dosyasi).adimlar.count("g.ilk_sunum") == 1; },
                             std::chrono::seconds(90)))
      << izleyici.hata();
  izleyici.sonlandir();
  // Host oturumu bitirip yerini boşaltana dek (sonraki bağlanma meşgul yanıtı almasın).
  ASSERT_TRUE(host.bekle([&] { return satir_alani(host.satirlar(), "Bağlantı bitti").has_value(); })) << host.hata();

  const Iz okunan = iz_oku(iz_dosyasi);
  EXPECT_TRUE(okunan.bozuk.empty()) << okunan.bozuk.front();
  // Her sıra bir akıştır: adımları birbirinden önce olmalı (aynı mikrosaniyede olabilirler).
  const std::vector<std::vector<const char*>> sirali = {
      {"ana", "g.komut", "g.pencere_sistemi_aciliyor", "g.pencere_sistemi", "g.pencere_gosterildi", "g.yuzey_kuruldu"},
      {"g.komut", "g.quic_kuruldu", "g.host_merhabasi", "g.sifre_kanitlandi", "g.kabul_edildi", "g.alma_basladi",
       "g.ilk_parca", "g.ilk_karo_uygulandi", "g.ilk_resim_verildi", "g.ilk_resim_olayi", "g.ilk_sunum"},
      // Resim işi izleyicinin merhabasıyla, kanıt beklenirken başlar; ilk parça gönderici ancak
      // kabulden sonra alır.
      {"h.baglanti_kabul", "h.kontrol_akisi", "h.uretim_basladi", "h.ilk_yakalama", "h.ilk_kare_islendi",
       "h.ilk_plan", "h.ilk_kodlama", "h.ilk_parca_gondericide", "h.ilk_parca_akista", "g.ilk_parca"},
      {"h.kontrol_akisi", "h.sifre_kanitlandi", "h.oturum_basladi", "h.ilk_parca_gondericide"},
      {"h.sifre_kanitlandi", "g.sifre_kanitlandi"},
      {"g.yuzey_kuruldu", "g.ilk_sunum"},
  };
  for (const auto& sira : sirali) {
    for (std::size_t i = 0; i < sira.size(); ++i) {
      SCOPED_TRACE(sira[i]);
      ASSERT_EQ(okunan.adimlar.count(sira[i]), 1u) << "adım yazılmadı";
      if (i > 0) {
        EXPECT_LE(okunan.adimlar.at(sira[i - 1]), okunan.adimlar.at(sira[i])) << "önceki: " << sira[i - 1];
      }
    }
  }
  const std::string metin = test::oku(iz_dosyasi);
  EXPECT_EQ(metin.find(*sifre), std::string::npos) << "iz şifreyi taşıyor";
  std::string rakamlar;
  for (char c : *numara)
    if (c >= '0' && c <= '9') rakamlar += c;
  ASSERT_FALSE(rakamlar.empty());
  EXPECT_EQ(metin.find(rakamlar), std::string::npos) << "iz numarayı taşıyor";
  EXPECT_EQ(metin.find(*numara), std::string::npos) << "iz numarayı taşıyor";

  // Değişken yokken: aynı bağlanma hiçbir iz bırakmaz.
  fs::remove(iz_dosyasi);
  CalisanProgram izsiz(test::program_yolu(), {"baglan", "127.0.0.1:" + kapi, "--sifre", *sifre},
                       {"DISPLAY=" + x.gosterge(), "KESTROVA_OLCUM_ZAMAN_IZI", "LOCALAPPDATA=" + (dizin.yol() / "v").string()});
  ASSERT_TRUE(izsiz.bekle([&] { return satir_alani(izsiz.satirlar(), "@yol ").has_value(); }, std::chrono::seconds(90)))
      << izsiz.hata();
  izsiz.sonlandir();
  host.sonlandir();
  // Host değişkenle başladı: onun satırları yazılabilir; görüntüleyicininkiler ("g.", "ana") olmamalı.
  if (fs::exists(iz_dosyasi)) {
    for (const auto& [ad, _] : iz_oku(iz_dosyasi).adimlar) EXPECT_TRUE(ad.starts_with("h.")) << ad;
  }
}

}  // namespace
}  // namespace kestrova
