// Linux'ta yönetici: etkin kimliği kök olan süreç. Yönetici olmayan süreç programı `sudo -n` ile
// (parola sormadan izin veriliyorsa) ya da `pkexec` ile (kullanıcıya sorarak) yeniden çalıştırır;
// ikisinde de izin verilmemesi aynı hataya çevrilir.

#include "kestrova/hizmet/yetki.hpp"

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "kestrova/hizmet/hizmet_calisma.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

struct YukseltmeHatasi {
  bool izin_verilmedi;
  std::string metin;
};

std::string surec_adi(std::int64_t pid) {
  std::string ad = metin_dosyasi_oku(fmt::format("/proc/{}/comm", pid), 4096).deger_yoksa("");
  return ad.substr(0, ad.find('\n'));
}

// sudo parola sormadan izin veriyor mu.
bool sudo_izinli(const std::filesystem::path& sudo) {
  SurecSecenekleri s;
  s.program = sudo;
  s.argumanlar = {"-n", "true"};
  auto r = calistir_ve_topla(s, std::chrono::seconds(10), 4096);
  return r && r->kod && *r->kod == 0;
}

// pkexec'in kendi çıkış kodları: 126 kullanıcı vazgeçti, 127 yetki alınamadı. Başka her kod,
// yetki alındıktan sonra çalışan hedef programındır.
bool pkexec_reddi(int kod) { return kod == 126 || kod == 127; }

struct Yukseltilmis {
  Surec surec;
  bool pkexec = false;
};

// Yükseltilmiş süreci başlatır. `yetkiyi_bekle`: pkexec ile başlatılan sürecin yetkiyi almasını
// bekle (beklemeyen biçim için). pkexec yetkiyi aldıktan sonra hedef programı kendi yerine
// çalıştırır (süreç numarası değişmez): süreç adı pkexec'inkinden başka bir ada dönünce ya da
// süreç reddetme dışında bir kodla bitince izin verilmiştir.
Sonuc<Yukseltilmis, YukseltmeHatasi> yukseltilmis_baslat(const std::filesystem::path& program,
                                                         const std::vector<std::string>& argumanlar, bool yonetici,
                                                         bool ayri) {
  SurecSecenekleri s;
  s.girdi_kapali = false;
  s.ayri = ayri;
  if (yonetici) {
    s.program = program;
    s.argumanlar = argumanlar;
    auto r = Surec::baslat(s);
    if (!r) return basarisiz(YukseltmeHatasi{false, r.hata().mesaj});
    return Yukseltilmis{std::move(*r), false};
  }
  const auto sudo = programi_bul("sudo");
  const auto pkexec = programi_bul("pkexec");
  if (sudo && sudo_izinli(*sudo)) {
    s.program = *sudo;
    s.argumanlar = {"-n", "--", program.string()};
    s.argumanlar.insert(s.argumanlar.end(), argumanlar.begin(), argumanlar.end());
    auto r = Surec::baslat(s);
    if (!r) return basarisiz(YukseltmeHatasi{false, r.hata().mesaj});
    return Yukseltilmis{std::move(*r), false};
  }
  if (!pkexec) {
    if (sudo) return basarisiz(YukseltmeHatasi{true, ""});  // sudo parola istiyor, soracak bir yol yok
    return basarisiz(YukseltmeHatasi{false, "pkexec ya da sudo bulunamadı"});
  }
  s.program = *pkexec;
  s.argumanlar = {program.string()};
  s.argumanlar.insert(s.argumanlar.end(), argumanlar.begin(), argumanlar.end());
  auto r = Surec::baslat(s);
  if (!r) return basarisiz(YukseltmeHatasi{false, r.hata().mesaj});
  if (!ayri) return Yukseltilmis{std::move(*r), true};
  const std::string ilk_ad = surec_adi(r->kimlik());
  for (;;) {
    if (auto kod = r->bitti_mi()) {
      if (pkexec_reddi(*kod)) return basarisiz(YukseltmeHatasi{true, ""});
      return Yukseltilmis{std::move(*r), true};
    }
    const std::string ad = surec_adi(r->kimlik());
    if (!ad.empty() && ad != ilk_ad) return Yukseltilmis{std::move(*r), true};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool yonetici_mi() { return geteuid() == 0; }

namespace yukseltme {

Bos baslat(const std::filesystem::path& program, const std::vector<std::string>& argumanlar, bool yonetici) {
  auto r = yukseltilmis_baslat(program, argumanlar, yonetici, true);
  if (!r) {
    if (r.hata().izin_verilmedi) return Hata(std::string(YONETICI_IZNI_VERILMEDI_YENIDEN));
    return Hata(fmt::format("Yönetici olarak başlatılamadı: {}", r.hata().metin));
  }
  return {};
}

Sonuc<int> bekle(const std::filesystem::path& program, const std::vector<std::string>& argumanlar, bool yonetici) {
  auto r = yukseltilmis_baslat(program, argumanlar, yonetici, false);
  if (!r) {
    if (r.hata().izin_verilmedi) return Hata(std::string(YONETICI_IZNI_VERILMEDI));
    return Hata(r.hata().metin);
  }
  const int kod = r->surec.bekle();
  if (r->pkexec && pkexec_reddi(kod)) return Hata(std::string(YONETICI_IZNI_VERILMEDI));
  return kod;
}

}  // namespace yukseltme

Bos yonetici_olarak_yeniden_baslat(const std::vector<std::string>& argumanlar) {
  auto program = calisan_program_yolu();
  if (!program) return std::move(program).hata();
  return yukseltme::baslat(*program, argumanlar, yonetici_mi());
}

Sonuc<int> yonetici_olarak_calistir(const std::vector<std::string>& argumanlar) {
  auto program = calisan_program_yolu();
  if (!program) return std::move(program).hata();
  return yonetici_olarak_bekle(*program, argumanlar);
}

Sonuc<int> yonetici_olarak_bekle(const std::filesystem::path& program, const std::vector<std::string>& argumanlar) {
  return yukseltme::bekle(program, argumanlar, yonetici_mi());
}

Bos varsayilanla_ac(const std::string& hedef) {
  const auto ac = programi_bul("xdg-open");
  if (!ac) return Hata("Tarayıcı açılamadı: xdg-open bulunamadı");
  SurecSecenekleri s;
  s.program = *ac;
  s.argumanlar = {hedef};
  s.ayri = true;
  auto r = Surec::baslat(s);
  if (!r) return Hata(fmt::format("Tarayıcı açılamadı: {}", r.hata().mesaj));
  return {};
}

std::filesystem::path kurulu_program_yolu() {
  std::filesystem::path kok = "/opt";
  if (auto p = ortam_metni("ProgramFiles"); p && !p->empty()) kok = *p;
  return kok / std::string(URUN_KLASORU) / "kestrova";
}

std::optional<std::filesystem::path> kurulu_program_varsa() {
  auto yol = kurulu_program_yolu();
  struct stat st {};
  if (::stat(yol.c_str(), &st) != 0) return std::nullopt;
  return yol;
}

bool hizmet_kurulu_mu() {
  // Yöneticiye ulaşılamazsa kurulu değil sayılır.
  static HizmetSorusu soru([] { return std::chrono::steady_clock::now(); },
                           [] {
                             auto y = HizmetYoneticisi::baglan(false);
                             return y && y->ac(HIZMET_ADI).tamam();
                           });
  return soru.sor();
}

}  // namespace kestrova
