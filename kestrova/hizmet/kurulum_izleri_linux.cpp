// Kurulum izlerinin Linux biçimi: güvenlik duvarı kuralları makine kökünde bir metin deposudur
// (kural başına bir satır, sekmeyle ayrılmış sekiz özellik; yazma kilit altında ve bütün dosya
// olarak); kısayollar masaüstü girdisi metinleridir.
#include "kestrova/hizmet/kurulum_izleri.hpp"

#include <vector>

#include <fmt/core.h>

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

std::filesystem::path depo_yolu() { return urun_makine_klasoru().parent_path() / "kestrova-guvenlik-duvari.txt"; }

std::string kacir(std::string_view s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}

std::string coz(std::string_view s) {
  std::string o;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      o += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      o += s[i];
    }
  }
  return o;
}

std::vector<GuvenlikDuvariKurali> kurallari_oku() {
  std::vector<GuvenlikDuvariKurali> v;
  auto m = metin_dosyasi_oku(depo_yolu());
  if (!m) return v;
  std::string_view kalan = *m;
  while (!kalan.empty()) {
    const auto lf = kalan.find('\n');
    const std::string_view satir = kalan.substr(0, lf);
    kalan = lf == std::string_view::npos ? std::string_view() : kalan.substr(lf + 1);
    std::vector<std::string> a;
    std::size_t bas = 0;
    for (std::size_t i = 0; i <= satir.size(); ++i) {
      if (i == satir.size() || satir[i] == '\t') {
        a.push_back(coz(satir.substr(bas, i - bas)));
        bas = i + 1;
      }
    }
    if (a.size() != 8) continue;
    GuvenlikDuvariKurali k{a[0], a[1], a[2], u32_ayristir(a[3]).value_or(0), u32_ayristir(a[4]).value_or(0),
                           u32_ayristir(a[5]).value_or(0), u32_ayristir(a[6]).value_or(0), a[7] == "1"};
    v.push_back(std::move(k));
  }
  return v;
}

Bos kurallari_yaz(const std::vector<GuvenlikDuvariKurali>& v) {
  std::string m;
  for (const auto& k : v) {
    m += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", kacir(k.ad), kacir(k.aciklama), kacir(k.uygulama), k.protokol,
                     k.yon, k.eylem, k.profiller, k.etkin ? 1 : 0);
  }
  return dosya_atomik_yaz(depo_yolu(), m, 0644);
}

class DosyaGuvenlikDuvari final : public GuvenlikDuvari {
 public:
  Sonuc<bool> var_mi(std::string_view ad) override {
    for (const auto& k : kurallari_oku())
      if (k.ad == ad) return true;
    return false;
  }
  Bos kaldir(std::string_view ad) override {
    return degistir([&](std::vector<GuvenlikDuvariKurali>& v) -> Bos {
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->ad == ad) {
          v.erase(it);
          return {};
        }
      }
      return Hata(fmt::format("{}: kural bulunamadı", ad));
    });
  }
  Bos ekle(const GuvenlikDuvariKurali& kural) override {
    return degistir([&](std::vector<GuvenlikDuvariKurali>& v) -> Bos {
      v.push_back(kural);
      return {};
    });
  }

 private:
  template <class F>
  Bos degistir(F&& f) {
    std::error_code hk;
    std::filesystem::create_directories(depo_yolu().parent_path(), hk);
    auto kilit = DosyaKilidi::al(depo_yolu().string() + ".kilit");
    if (!kilit) return std::move(kilit).hata();
    auto v = kurallari_oku();
    if (auto r = f(v); !r) return r;
    return kurallari_yaz(v);
  }
};

// Masaüstü girdisinde Exec değeri: çift tırnak içinde, ", `, $ ve \ kaçışlı.
std::string exec_degeri(const std::filesystem::path& p) {
  std::string o = "\"";
  for (char c : p.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') o += '\\';
    o += c;
  }
  return o + "\"";
}

}  // namespace

Sonuc<std::unique_ptr<GuvenlikDuvari>> guvenlik_duvarini_ac() {
  return std::unique_ptr<GuvenlikDuvari>(std::make_unique<DosyaGuvenlikDuvari>());
}

namespace platform {

Bos kisayol_yaz(const std::filesystem::path& yol, const std::filesystem::path& program, std::string_view aciklama) {
  std::error_code hk;
  std::filesystem::create_directories(yol.parent_path(), hk);
  const std::string metin = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Kestrova\nComment={}\nExec={}\nPath={}\nIcon={}\nTerminal=false\n", aciklama,
      exec_degeri(program), program.parent_path().string(), program.string());
  return dosya_atomik_yaz(yol, metin, 0644);
}

}  // namespace platform

}  // namespace kestrova
