/*
 * Serves HTTP routes of a test account server for signed tickets, remote-computer registration and
 * sharing lists. The constructor installs handlers that share one mutex-guarded model; tests
 * prepare replies and inspect results through the same model. Registration takes two requests: the
 * start route issues and records a challenge, then the second route checks a signature over it and
 * stores a token. A later drop notice is matched by that token.
 */
#include "tests/sunucular/hesap_bag_yollari.hpp"

#include <ctime>

#include <fmt/core.h>
#include <sodium.h>

#include "cekirdek/tel/etiketler.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "tests/sunucular/sunucular_ic.hpp"

namespace kestrova::test {

namespace {

// Unparseable text and valid JSON of another kind, such as an array, both give nullopt, so callers
// need a single 400 branch.
std::optional<json::Deger> govde_nesnesi(const HttpIstegi& i) {
  auto d = json_deger_oku(i.govde);
  if (!d || d->tur() != json::Deger::Tur::Nesne) return std::nullopt;
  return std::move(*d);
}

// A missing member and a non-string one both become an empty string, so callers cannot tell them
// apart.
std::string metin_uyesi(const json::Deger& d, std::string_view a) {
  const json::Deger* v = d.bul(a);
  return v && v->metin_mi() ? *v->metin_mi() : std::string();
}

// The range test comes before the cast so that nothing is truncated: 4294967295 is accepted,
// 4294967296 gives nullopt.
std::optional<std::uint32_t> numara_uyesi(const json::Deger& d) {
  const json::Deger* v = d.bul("numara");
  if (!v || v->tur() != json::Deger::Tur::Isaretsiz || v->isaretsiz() > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(v->isaretsiz());
}

// Cihaz başlıkları: 64 haneli cihaz kimliği ve boş olmayan jeton.
std::optional<std::string> cihaz(const HttpIstegi& i) {
  auto c = i.baslik("X-Kestrova-Cihaz");
  auto j = i.baslik("X-Kestrova-Jeton");
  if (!c || !j || c->size() != 64 || j->empty()) return std::nullopt;
  return c;
}

}  // namespace

// Formats in UTC; 0 gives 1970-01-01T00:00:00Z, because tm_year counts from 1900 (70 + 1900) and
// tm_mon from 0.
std::string sunucu_zamani(std::int64_t unix_saniye) {
  std::time_t tt = static_cast<std::time_t>(unix_saniye);
  std::tm u{};
  gmtime_r(&tt, &u);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
                     u.tm_min, u.tm_sec);
}

struct BagYollari::Ic {
  mutable std::mutex kilit;
  BagModeli model;
};

BagYollari::BagYollari(HesapSunucusu& sunucu) : ic_(std::make_shared<Ic>()) {
  // Handlers hold only a weak pointer, so the routes registered with the server do not keep the
  // model alive; once its owner is gone they answer 503.
  std::weak_ptr<Ic> zayif = ic_;
  // Her işleyici modelin kilidini kendisi alır; cihaz başlıkları olmayan istek 401 alır.
  auto kilitli = [zayif](auto f) {
    return [zayif, f](const HttpIstegi& i) -> HttpYaniti {
      // The strong pointer is declared before the lock guard, so the mutex is released before the
      // model can be destroyed.
      auto ic = zayif.lock();
      if (!ic) return ileti(503, "sunucu duruyor");
      std::lock_guard<std::mutex> k(ic->kilit);
      return f(ic->model, i);
    };
  };
  // Built on kilitli, so the header check also runs under the lock, and the handler receives an
  // already checked device id.
  auto cihazli = [kilitli](auto f) {
    return kilitli([f](BagModeli& m, const HttpIstegi& i) -> HttpYaniti {
      auto c = cihaz(i);
      if (!c) return ileti(401, "Yetkisiz");
      return f(m, i, *c);
    });
  };

  sunucu.yol_ekle("POST", "/kestrova/bilet", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string& c) {
                    auto g = govde_nesnesi(i);
                    auto n = g ? numara_uyesi(*g) : std::nullopt;
                    if (!n) return ileti(400, "Geçersiz istek");
                    const std::int64_t simdi = static_cast<std::int64_t>(std::time(nullptr));
                    // Doubled braces print as single ones. bilet_eki is spliced in raw just before
                    // the closing brace, so it must be empty or start with a comma, like ,"x":1.
                    const std::string belge = fmt::format(
                        R"({{"tur":"{}","firmaId":"{}","firma":"Örnek Firma","kullanici":{{"ad":"Ayşe","eposta":"ayse@ornek.com"}},"bakan":"{}","hedef":{},"verildi":"{}","gecerli":"{}"{}}})",
                        m.bilet_turu, m.bilet_firmasi, c, *n, sunucu_zamani(simdi), sunucu_zamani(simdi + m.bilet_suresi),
                        m.bilet_eki);
                    // The signature covers the exact bytes of belge; the same string must go into
                    // the envelope, since re-serialising could change the bytes.
                    return HttpYaniti::json(200, zarf_yaz(belge, imzala(SINAMA_BILET_TOHUMU, belge)));
                  }));
  sunucu.yol_ekle("POST", "/kestrova/kisisel-gecerli",
                  cihazli([](BagModeli& m, const HttpIstegi&, const std::string&) {
                    return HttpYaniti::json(m.gecerli_durumu, m.gecerli_govdesi);
                  }));
  sunucu.yol_ekle("POST", "/kestrova/uzak-bagla/baslat",
                  cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
                    // A prepared reply wins before the body is examined, and no challenge is
                    // recorded in that case.
                    if (m.baslat_govdesi) return HttpYaniti::json(200, *m.baslat_govdesi);
                    auto g = govde_nesnesi(i);
                    if (!g || !numara_uyesi(*g)) return ileti(400, "Geçersiz istek");
                    const std::string meydan = "meydan-" + rastgele_hex(16);
                    // Registration accepts only challenges found in this list, so it must be
                    // recorded before the reply leaves.
                    m.verilen_meydanlar.push_back(meydan);
                    json::Deger d = json::Deger::bos_nesne();
                    d.koy("meydan", meydan);
                    d.koy("firmaId", m.firma_id);
                    d.koy("sahip", m.sahip);
                    return HttpYaniti::json(200, json_degeri_yaz(d));
                  }));
  sunucu.yol_ekle("POST", "/kestrova/uzak-bagla", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
                    auto g = govde_nesnesi(i);
                    auto n = g ? numara_uyesi(*g) : std::nullopt;
                    if (!n) return ileti(400, "Geçersiz istek");
                    const std::string meydan = metin_uyesi(*g, "meydan");
                    const std::string host_acik = metin_uyesi(*g, "hostAcik");
                    auto imza = base64_oku(metin_uyesi(*g, "imza"));
                    std::uint8_t acik[32];
                    std::size_t boy = 0;
                    // Decoding stops at a non-hex character, so boy == 32 confirms that all 64
                    // digits were consumed.
                    const bool acik_tamam =
                        host_acik.size() == 64 &&
                        sodium_hex2bin(acik, sizeof acik, host_acik.data(), host_acik.size(), nullptr, &boy, nullptr) ==
                            0 &&
                        boy == 32;
                    // The key enters the signed text as the hex string received, not as decoded
                    // bytes, so the letter case must match what the client signed.
                    const std::string metin = std::string(etiket::UZAK_BAG) + meydan + ":" + host_acik;
                    const bool verilmis = std::find(m.verilen_meydanlar.begin(), m.verilen_meydanlar.end(), meydan) !=
                                          m.verilen_meydanlar.end();
                    // Order matters: verification reads 64 signature bytes and a filled acik, so
                    // the earlier conditions must short-circuit first.
                    if (!acik_tamam || !imza || imza->size() != 64 || !verilmis ||
                        crypto_sign_verify_detached(imza->data(), reinterpret_cast<const unsigned char*>(metin.data()),
                                                    metin.size(), acik) != 0) {
                      m.imza_retleri.push_back(host_acik);
                      return ileti(400, "İmza geçersiz");
                    }
                    // Unlike the start route, the prepared reply applies only after the signature
                    // has passed; no registration is stored then.
                    if (m.kayit_govdesi) return HttpYaniti::json(200, *m.kayit_govdesi);
                    const std::string jeton = "uzak-jeton-" + rastgele_hex(16);
                    // Registering the same number again replaces its entry, and the earlier token
                    // goes with it.
                    m.baglar[*n] = BagModeli::Bag{host_acik, metin_uyesi(*g, "ad"), jeton};
                    json::Deger d = json::Deger::bos_nesne();
                    d.koy("jeton", jeton);
                    return HttpYaniti::json(200, json_degeri_yaz(d));
                  }));
  sunucu.yol_ekle(
      "DELETE", "/kestrova/uzak-bagla/", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
        const std::string parca = i.yol.substr(std::string_view("/kestrova/uzak-bagla/").size());
        try {
          // Erasing an unknown number still gives 200; stoul throws on empty or non-numeric text,
          // which becomes 400.
          m.baglar.erase(static_cast<std::uint32_t>(std::stoul(parca)));
        } catch (const std::exception&) {
          return ileti(400, "Geçersiz istek");
        }
        return HttpYaniti::json(200, "{}");
      }),
      true);
  sunucu.yol_ekle("POST", "/kestrova/uzak-bag-dustu", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
                    // Dereferencing is fine here because cihazli has already refused requests
                    // lacking this header.
                    const std::string jeton = *i.baslik("X-Kestrova-Jeton");
                    for (auto it = m.baglar.begin(); it != m.baglar.end(); ++it) {
                      if (it->second.jeton != jeton) continue;
                      m.dusen_jetonlar.push_back(jeton);
                      // Erasing invalidates the iterator, so the handler must return without
                      // continuing the loop.
                      m.baglar.erase(it);
                      return HttpYaniti::json(200, "{}");
                    }
                    return ileti(401, "Bilinmeyen cihaz");
                  }));
  sunucu.yol_ekle("GET", "/kestrova/bilgisayarlarim", cihazli([](BagModeli& m, const HttpIstegi&, const std::string&) {
                    return HttpYaniti::json(200, m.bilgisayarlarim);
                  }));
  sunucu.yol_ekle("POST", "/kestrova/paylasim", cihazli([](BagModeli&, const HttpIstegi& i, const std::string&) {
                    // The body only has to be a JSON object; its contents are not kept.
                    if (!govde_nesnesi(i)) return ileti(400, "Geçersiz istek");
                    return HttpYaniti::json(200, "{}");
                  }));
  sunucu.yol_ekle(
      "GET", "/kestrova/paylasim/", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
        const std::string parca = i.yol.substr(std::string_view("/kestrova/paylasim/").size());
        // Numbers are compared as text, so "007" does not match 7; an unmatched path gets an empty
        // list, not an error.
        for (const auto& [n, govde] : m.kisiler)
          if (std::to_string(n) == parca) return HttpYaniti::json(200, govde);
        return HttpYaniti::json(200, "[]");
      }),
      true);
  sunucu.yol_ekle(
      "DELETE", "/kestrova/paylasim/", cihazli([](BagModeli& m, const HttpIstegi& i, const std::string&) {
        // The rest of the path is recorded as received, without checking that such a share exists.
        m.kaldirilan_paylasimlar.push_back(i.yol.substr(std::string_view("/kestrova/paylasim/").size()));
        return HttpYaniti::json(200, "{}");
      }),
      true);
}

// The callback runs with the lock held, so it must not call degistir or model() on this object:
// the mutex is not recursive.
void BagYollari::degistir(const std::function<void(BagModeli&)>& f) {
  std::lock_guard<std::mutex> k(ic_->kilit);
  f(ic_->model);
}

// The copy is completed before the lock is released, so callers get a consistent snapshot that
// later requests do not change.
BagModeli BagYollari::model() const {
  std::lock_guard<std::mutex> k(ic_->kilit);
  return ic_->model;
}

}  // namespace kestrova::test
