#include "cekirdek/tel/sifre.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <cstdlib>

namespace kestrova {

void hatali_denemeyi_kaydet(KilitKaydi& kayit, AnZaman simdi, std::uint32_t esik) {
  if (kayit.sayac < UINT32_MAX) ++kayit.sayac;
  if (kayit.sayac >= esik) kayit.bitis = simdi + KILIT_SURESI;
}

std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitKaydi& kayit, AnZaman simdi) {
  if (!kayit.bitis) return std::nullopt;
  if (simdi < *kayit.bitis) return *kayit.bitis - simdi;
  kilidi_sifirla(kayit);
  return std::nullopt;
}

void kilidi_sifirla(KilitKaydi& kayit) {
  kayit.bitis.reset();
  kayit.sayac = 0;
}

KilitKaydi KilitTablosu::kaynak(const std::string& ad) const {
  auto it = kaynaklar.find(ad);
  return it == kaynaklar.end() ? KilitKaydi{} : it->second.kayit;
}

namespace {

// Tablo sınırı aşıldıysa kilitli olmayan kayıtların en eskisi unutulur (kilitliler kalır: bir
// saldırgan çok kaynakla başkalarının kilidini silemesin).
void tabloyu_sinirla(KilitTablosu& t, const std::string& korunan) {
  while (t.kaynaklar.size() > KILIT_TABLOSU_SINIRI) {
    auto en_eski = t.kaynaklar.end();
    for (auto it = t.kaynaklar.begin(); it != t.kaynaklar.end(); ++it) {
      if (it->second.kayit.bitis || it->first == korunan) continue;
      if (en_eski == t.kaynaklar.end() || it->second.son < en_eski->second.son) en_eski = it;
    }
    if (en_eski == t.kaynaklar.end()) return;
    t.kaynaklar.erase(en_eski);
  }
}

}  // namespace

void hatali_denemeyi_kaydet(KilitTablosu& t, const std::string& kaynak, AnZaman simdi) {
  // Genel kilit sürerken her kaynak tek yanlışla kilitlenir.
  const bool genel_kilitli = t.genel.bitis && *t.genel.bitis > simdi;
  auto& k = t.kaynaklar[kaynak];
  hatali_denemeyi_kaydet(k.kayit, simdi, genel_kilitli ? 1 : KILIT_ESIGI);
  k.son = simdi;
  tabloyu_sinirla(t, kaynak);
  // Genel sayım: pencere geçtiyse (ve genel kilit yoksa) yeniden başlar.
  if (!genel_kilitli && (!t.genel_pencere || simdi - *t.genel_pencere >= KILIT_SURESI)) {
    kilidi_sifirla(t.genel);
    t.genel_pencere = simdi;
  }
  hatali_denemeyi_kaydet(t.genel, simdi, GENEL_KILIT_ESIGI);
}

std::optional<std::chrono::nanoseconds> kalan_kilit_suresi(KilitTablosu& t, const std::string& kaynak,
                                                            AnZaman simdi) {
  std::optional<std::chrono::nanoseconds> kalan;
  bool yanlisi_var = false;
  if (auto it = t.kaynaklar.find(kaynak); it != t.kaynaklar.end()) {
    kalan = kalan_kilit_suresi(it->second.kayit, simdi);
    yanlisi_var = it->second.kayit.sayac > 0;
    if (!kalan && !yanlisi_var) t.kaynaklar.erase(it);
  }
  const bool genel_kilitliydi = t.genel.bitis.has_value();
  const auto g = kalan_kilit_suresi(t.genel, simdi);
  if (genel_kilitliydi && !t.genel.bitis) t.genel_pencere.reset();
  // Genel kilit yalnız yanlış denemiş kaynakları geri çevirir: hiç yanlışı olmayan (sahibi) girer.
  // Kendi kilidi süren kaynağın beklemesi o kilidin kalanıdır: kilidi bitince kaydı temizlenir ve
  // genel kilit onu artık geri çevirmez (genel kilit daha uzun sürse de o an girer).
  if (g && yanlisi_var && !kalan) kalan = g;
  return kalan;
}

void kilidi_sifirla(KilitTablosu& t, const std::string& kaynak) { t.kaynaklar.erase(kaynak); }

std::string kilit_metni(std::chrono::nanoseconds kalan) {
  const auto saniye = std::chrono::duration_cast<std::chrono::seconds>(kalan).count();
  return fmt::format("Çok fazla hatalı deneme; {} dakika sonra yeniden deneyin", saniye / 60 + 1);
}

std::string gecici_sifre_uret(std::size_t uzunluk) {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();
  static constexpr std::string_view ABECE = "abcdefghjkmnpqrstuvwxyz23456789";
  uzunluk = std::clamp<std::size_t>(uzunluk, 6, 12);
  std::string s;
  for (std::size_t i = 0; i < uzunluk; ++i) s.push_back(ABECE[randombytes_uniform(ABECE.size())]);
  return s;
}

std::string rastgele_aday_sifre() {
  static const bool hazir = sodium_init() >= 0;
  if (!hazir) std::abort();
  std::array<unsigned char, 16> b;
  randombytes_buf(b.data(), b.size());
  std::array<char, 33> hex;
  sodium_bin2hex(hex.data(), hex.size(), b.data(), b.size());
  std::string s(hex.data(), 32);
  sodium_memzero(b.data(), b.size());
  sodium_memzero(hex.data(), hex.size());
  return s;
}

}  // namespace kestrova
