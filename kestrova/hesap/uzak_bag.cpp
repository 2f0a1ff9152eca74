/*
 * Keeps and cancels the tie between this computer and an account that was attached remotely. On
 * the host, the tie is stored with a fingerprint of the permanent password; a later check either
 * returns it with its token decoded or, when the password no longer matches, renames the file into
 * a pending notice that is sent to the server. On the viewer side, the calls load this device's
 * identity, build headers from it and ask the server to start, record or remove a tie.
 */
#include "kestrova/hesap/uzak_bag.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/etiketler.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace {

constexpr std::size_t SAHIP_SINIRI = 80;  // karakter

// Metnin ilk `n` UTF-8 karakteri (bayt değil).
std::string sahip_kirp(std::string_view s, std::size_t n) {
  // Counting decoded characters keeps the cut from splitting a multi-byte letter; text within the
  // limit is returned untouched.
  std::u32string k = utf8_coz(s);
  if (k.size() <= n) return std::string(s);
  k.resize(n);
  return utf8_yaz(k);
}

// Overwrites the contents with zeros but keeps the length, so the string must not be used as a
// value afterwards.
void sil(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
}

void hata_satiri(const std::string& satir) {
  std::fputs(satir.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Dosyadaki bağ (jetonu korumalı hâliyle); dosya yoksa, okunmazsa ya da kayıt değilse yok.
std::optional<UzakBag> bag_dosyasi_oku(const std::filesystem::path& yol) {
  // The 64 KiB limit bounds how much is read from disk.
  auto m = metin_dosyasi_oku(yol, 64 * 1024);
  if (!m) return std::nullopt;
  auto b = uzak_bag_json_oku(*m);
  if (!b) return std::nullopt;
  return std::move(*b);
}

}  // namespace

// Hashes a fixed label followed by the password, so the result differs from a plain hash of the
// same password. The joined text contains the password and is wiped once hashed. The result is 64
// hex digits.
std::string bag_parmak_izi(std::string_view kalici_sifre) {
  std::string girdi(etiket::UZAK_BAG_PARMAK);
  girdi += kalici_sifre;
  const Bayt32 ozet = sha256_ozeti(girdi);
  sil(girdi);
  return onaltilik_yaz(ozet);
}

std::filesystem::path uzak_bag_yolu() { return veri_klasoru() / UZAK_BAG_DOSYASI; }
std::filesystem::path bag_dustu_yolu() { return veri_klasoru() / BAG_DUSTU_DOSYASI; }

// ---- Host yanı ----

std::optional<UzakBag> uzak_bagi_denetle(const std::optional<std::string>& kalici_sifre) {
  auto bag = bag_dosyasi_oku(uzak_bag_yolu());
  if (!bag) return std::nullopt;
  // A missing permanent password counts as a mismatch, so removing the password drops the tie just
  // as changing it does.
  if (kalici_sifre && bag_parmak_izi(*kalici_sifre) == bag->parmak) {
    auto jeton = yerel_coz(bag->jeton);
    // The password matches but the token cannot be decoded: no tie is reported, yet the file stays
    // and no notice is made.
    if (!jeton) return std::nullopt;
    bag->jeton = std::move(*jeton);
    return bag;
  }
  // Bağ şimdiki kalıcı şifreye ait değil: bekleyen düşme bildirimi olur. Tek bir yeniden
  // adlandırma: aynı anda gelen ikinci denetim bağ bulamaz.
  std::error_code ec;
  std::filesystem::rename(uzak_bag_yolu(), bag_dustu_yolu(), ec);
  if (!ec) {
    try {
      // The notice makes a blocking network call, so it runs on its own detached thread and the
      // check returns at once.
      std::thread(bag_dustu_bildir).detach();
    } catch (const std::system_error&) {
      // İş parçacığı başlatılamadı: bildirim diskte bekler, sonraki başlangıç gönderir.
    }
  }
  return std::nullopt;
}

// Can be called at any time: without a pending file it does nothing. The file is removed only
// after a final outcome, so an interrupted attempt is repeated by the next call.
void bag_dustu_bildir() {
  const std::filesystem::path yol = bag_dustu_yolu();
  auto bag = bag_dosyasi_oku(yol);
  if (!bag) return;
  auto jeton = yerel_coz(bag->jeton);
  std::error_code ec;
  // A token that cannot be decoded could never authenticate the notice, so keeping the file would
  // only repeat the failure.
  if (!jeton) {
    std::filesystem::remove(yol, ec);
    return;
  }
  Istek istek;
  istek.yontem = "POST";
  istek.url = api_adresi() + "/kestrova/uzak-bag-dustu";
  istek.basliklar = CihazBasliklari{bag->cihaz, *jeton}.basliklar();
  // The headers now hold the token, so this copy is wiped; the header values follow after sending.
  sil(*jeton);
  ApiIstemcisi istemci = api_istemcisi();
  const ApiYaniti y = istemci.gonder(istek);
  for (auto& [ad, deger] : istek.basliklar) sil(deger);
  // 401 and 403 also end the matter, because the server no longer accepts this token and a retry
  // would get the same answer. Other failures, such as a transport error, leave the file for
  // later.
  if (y.basarili() || (y.tur == ApiYaniti::Tur::HataDurumu && (y.durum == 401 || y.durum == 403))) {
    std::filesystem::remove(yol, ec);
    hata_satiri("uzak hesap bağı düştü (kalıcı şifre değişti); paylaşımlar kaldırıldı");
  } else {
    hata_satiri(fmt::format("uzak bağ düştü bildirimi gönderilemedi (sonra yeniden denenecek): {}",
                            sunucu_hata_metni(y)));
  }
}

// An empty return means success; otherwise it holds the message for the requester.
std::optional<std::string> uzak_bagi_yaz(const std::string& firma_id, const std::string& jeton,
                                         const std::string& sahip, const std::optional<std::string>& kalici_sifre,
                                         const Bayt32& acik) {
  if (!kalici_sifre) return std::string(metin::KALICI_SIFRE_YOK);
  // Lengths are in bytes and inclusive: 1 to 64 for the firm, 20 to 200 for the token. Bad values
  // are refused before anything is written.
  if (firma_id.empty() || firma_id.size() > 64 || jeton.size() < 20 || jeton.size() > 200)
    return std::string(metin::GECERSIZ_ISTEK);
  // Storing the fingerprint instead of the password lets the later check compare without keeping
  // the password on disk.
  UzakBag b{firma_id, onaltilik_yaz(acik), jeton, sahip_kirp(sahip, SAHIP_SINIRI),
            bag_parmak_izi(*kalici_sifre)};
  if (Bos r = uzak_bag_dosyasi_yaz(uzak_bag_yolu(), b); !r)
    return fmt::format("Hesap bağı kaydedilemedi: {}", r.hata().mesaj);
  hata_satiri(fmt::format("bu bilgisayar uzaktan {} hesabına bağlandı (adres defterinden paylaşım)", b.sahip));
  return std::nullopt;
}

// ---- Görüntüleyici yanı: sunucu çağrıları ----

Sonuc<std::string> uzak_bagi_kaydet(const std::optional<CihazKaydi>& kayit, const std::string& meydan,
                                    const Bayt32& host_acik, std::uint32_t numara, const std::string& ad,
                                    std::span<const std::uint8_t> imza) {
  auto kimlik = kimlik_yukle(kimlik_yolu());
  if (!kimlik) return basarisiz(std::move(kimlik).hata());
  auto basliklar = cihaz_basliklari(kimlik->acik, kayit);
  if (!basliklar) return Hata(std::string(metin::ONCE_GIRIS));
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("ad", ad);
  govde.koy("hostAcik", onaltilik_yaz(host_acik));
  govde.koy("imza", base64_yaz(imza));
  govde.koy("meydan", meydan);
  govde.koy("numara", static_cast<std::uint64_t>(numara));
  auto yanit = api_json_cagir("POST", "/kestrova/uzak-bagla", basliklar->basliklar(), govde);
  if (!yanit) return basarisiz(std::move(yanit).hata());
  const json::Deger* jeton = yanit->bul("jeton");
  // A successful reply without a text token is still a failure, since the caller has nothing to
  // pass on.
  if (!jeton || !jeton->metin_mi()) return Hata(std::string(metin::SUNUCU_YANITI_BEKLENMEDIK));
  return jeton->metin();
}

Bos uzak_bagi_kaldir(const std::optional<CihazKaydi>& kayit, std::uint32_t numara) {
  auto kimlik = kimlik_yukle(kimlik_yolu());
  if (!kimlik) return basarisiz(std::move(kimlik).hata());
  auto basliklar = cihaz_basliklari(kimlik->acik, kayit);
  if (!basliklar) return Hata(std::string(metin::ONCE_GIRIS));
  return api_cagir("DELETE", fmt::format("/kestrova/uzak-bagla/{}", numara), basliklar->basliklar(), std::nullopt);
}

Bos uzak_bag_baslat(const std::optional<CihazKaydi>& kayit, std::uint32_t numara, const std::string& kalici_sifre,
                    const std::string& ad, const UzakBagAyari& ayar) {
  // Checked before the identity is loaded or the server is called. It also guarantees that the
  // record exists when it is dereferenced in the final call.
  if (!kayit || !kayit->jeton || kayit->jeton->empty()) return Hata(std::string(metin::ONCE_GIRIS));
  // Cihaz kimliği (başlıkların `X-Kestrova-Cihaz`ı) bu cihazın açık anahtarıdır.
  auto kimlik = kimlik_yukle(kimlik_yolu());
  if (!kimlik) return basarisiz(std::move(kimlik).hata());
  auto basliklar = cihaz_basliklari(kimlik->acik, kayit);
  if (!basliklar) return Hata(std::string(metin::ONCE_GIRIS));
  json::Deger govde = json::Deger::bos_nesne();
  govde.koy("numara", static_cast<std::uint64_t>(numara));
  auto yanit = api_json_cagir("POST", "/kestrova/uzak-bagla/baslat", basliklar->basliklar(), govde);
  if (!yanit) return basarisiz(std::move(yanit).hata());
  // Eksik ya da metin olmayan üye (nesne olmayan yanıtta hepsi) boş metindir; boşluk burada
  // reddedilmez.
  const std::string meydan = json_metin_uyesi(*yanit, "meydan");
  const std::string firma_id = json_metin_uyesi(*yanit, "firmaId");
  const std::string sahip = json_metin_uyesi(*yanit, "sahip");
  // The server's challenge, firm and owner go straight on to the step that sets up the tie, whose
  // result becomes this function's result.
  return uzak_bag_kur(kalici_sifre, meydan, ad, firma_id, sahip, *kayit, numara, ayar);
}

}  // namespace kestrova
