/*
 * Applies finished background results to the window state `Uygulama`. `sonuclari_uygula` empties
 * the result channel and passes each message to `sonucu_uygula`, where `std::visit` picks the
 * matching overload of `Uygulayici`. Several handlers first look up their target, a connection by
 * `kimlik` or the open window by type, and drop the result if it has gone, since the user may have
 * closed it while the job ran. Some handlers start follow-up work, such as reloading the address
 * book after a sign-in. `istenen_numaralar` is shared: address book results replace its content
 * and computer lists add to it.
 */
#include "kestrova/arayuz/sonuclar.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "cekirdek/baglanti/kesif_ag.hpp"
#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/arayuz/arayuz_ic.hpp"
#include "kestrova/arayuz/eylem_isleme.hpp"
#include "kestrova/arayuz/isler.hpp"
#include "kestrova/boru/boru_istemcisi.hpp"
#include "kestrova/defter/anahtar_deposu.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova::ana {

namespace {

namespace p = pencereler;

// `PaylasimIslemi` compares the result text with this constant and the next one by full equality,
// so the code that reports these errors must use exactly the same wording. Otherwise the password
// field is not requested again.
constexpr std::string_view GECICI_SIFRE_HATASI =
    "Bu şifre bilgisayarın geçici şifresi; paylaşmak için kalıcı (sabit) şifre gerekir.";
constexpr std::string_view KALICI_SIFRE_HATALI =
    "Kalıcı şifre hatalı. Bilgisayarın kalıcı şifresini doğru yazın; adres defterindeki kayıtta yanlış kaldıysa "
    "orayı da düzeltin.";

// Gives null when no window is open or when the open one is of another type. The pointer leads
// into `u.acik_pencere`, so it must not be used after that is reset or replaced.
template <class T>
T* acik(Uygulama& u) {
  return u.acik_pencere ? u.acik_pencere->al<T>() : nullptr;
}

// The result points into `u.baglantilar`; do not keep it across an insertion or removal. Null
// means the connection has already ended and its entry was erased.
BaslatilanBaglanti* baglanti_bul(Uygulama& u, std::uint64_t kimlik) {
  for (auto& b : u.baglantilar) {
    if (b.kimlik == kimlik) return &b;
  }
  return nullptr;
}

// Adres defteri işini bekleyen pencerelerden biri mi (bekleme bayrağı inikken de: `sil` onayı).
bool defter_bekleyen_pencere(const Pencere& p) {
  // `p::SubeSil` is left out on purpose of this set: it has no place for an error, and the success
  // path of `DefterSonucu` tests for it separately.
  return std::holds_alternative<p::Kayit>(p.deger) || std::holds_alternative<p::Sube>(p.deger) ||
         std::holds_alternative<p::KasaSifresi>(p.deger) || std::holds_alternative<p::Csv>(p.deger) ||
         std::holds_alternative<p::Varkent>(p.deger) || std::holds_alternative<p::Etiketler>(p.deger) ||
         std::holds_alternative<p::GozetimsizErisim>(p.deger);
}

// Called by both the periodic and the requested version check. An empty `s` returns the state to
// its default.
void guncelleme_durumunu_yaz(Uygulama& u, const std::optional<Surum>& s) {
  using G = GuncellemeDurumu::Tur;
  // A check may finish while an update is downloading or installing. Only the three resting states
  // may be overwritten, so `Iniyor` and `Kuruluyor` survive a late check result.
  const G t = u.guncelleme_durumu.tur;
  if (t != G::SurumYok && t != G::SurumVar && t != G::GuncellemeHatasi) return;
  u.guncelleme_durumu = s ? GuncellemeDurumu{G::SurumVar, *s, nullptr, {}} : GuncellemeDurumu{};
}

struct Uygulayici {
  Uygulama& u;

  void operator()(sonuclar::HostOlayi& s) {
    if (const auto* b = s.olay.al<HostOlayi::Baglandi>()) {
      u.gelen_oturum = std::pair{b->ad, b->numara};
      // A steady clock keeps the session length right even if the system time is changed
      // meanwhile.
      u.gelen_oturum_baslangici = std::chrono::steady_clock::now();
      u.istekler.dikkat = true;
    } else if (s.olay.al<HostOlayi::Bitti>()) {
      u.gelen_oturum.reset();
      u.gelen_oturum_baslangici.reset();
    }
  }

  void operator()(sonuclar::YerelAg& s) {
    const std::string ad = bilgisayar_adi();
    // The number on disk is compared as well as `u.kendi_numarasi`, so an announcement matching
    // either one is filtered out. Name, number and network interfaces are read once per scan, not
    // once per computer.
    const auto dosyadaki = numara_oku();
    const auto arayuzler = platform::ag_arayuzleri();
    const auto bu_makineden = [&](std::string_view ip) { return bu_makinenin_adresi(ip, arayuzler); };
    std::vector<YerelBilgisayar> liste;
    for (auto& b : s.bilgisayarlar) {
      if (bu_bilgisayar_degil(b, ad, u.kendi_numarasi, dosyadaki, bu_makineden)) liste.push_back(std::move(b));
    }
    u.yerel_bilgisayarlar = std::move(liste);
    u.ag_taraniyor = false;
  }

  void operator()(sonuclar::GoruntuleyiciBaglandi& s) {
    BaslatilanBaglanti* b = baglanti_bul(u, s.kimlik);
    if (!b) return;
    b->ad = s.ad;
    b->karsi_ad = s.ad;
    (void)son_baglanti_ekle(u, SonBaglanti{b->hedef, s.ad, s.numara, simdi_unix(), KayitTuru::Kestrova});
  }

  // Stores the password waiting in `saklanacak_sifre`: in the address book if its vault is open,
  // otherwise on this computer.
  void operator()(sonuclar::KaliciKullanildi& s) {
    BaslatilanBaglanti* b = baglanti_bul(u, s.kimlik);
    if (!b || !b->saklanacak_sifre) return;
    // Taking the password out of the entry makes this a one-time step: a second message for the
    // same connection stops at the check above.
    const std::string sifre = std::exchange(b->saklanacak_sifre, std::nullopt).value();
    const std::string hedef = b->hedef;
    const std::string ad = b->ad;
    if (u.defter_istemcisi && u.defter_gorunumu && u.defter_gorunumu->kasa_acik) {
      // The lambda captures copies because the connection entry may be erased before the job runs.
      defter_isini_baslat(u, [hedef, ad, sifre](DefterIstemcisi& d) { return d.numarayi_kaydet(hedef, ad, sifre); });
      bildirim_yaz(u, "Şifre adres defterine kaydedildi");
      return;
    }
    if (auto r = kayitli_sifre_yaz(hedef, sifre); !r) {
      u.baglanti_hatasi = fmt::format("Şifre kaydedilemedi: {}", r.hata().mesaj);
    } else {
      bildirim_yaz(u, u.defter_istemcisi ? "Kasa kilitli: şifre bu bilgisayara kaydedildi" : "Şifre bu bilgisayara kaydedildi");
    }
  }

  void operator()(sonuclar::GoruntuleyiciBitti& s) {
    auto it = std::find_if(u.baglantilar.begin(), u.baglantilar.end(), [&](const auto& b) { return b.kimlik == s.kimlik; });
    if (it == u.baglantilar.end()) return;
    // The entry is moved out before `erase`, as its target, name and flags are still needed to
    // decide how to report the error.
    const BaslatilanBaglanti b = std::move(*it);
    u.baglantilar.erase(it);
    if (!s.hata) return;
    const std::string& h = *s.hata;
    // The cause is recognised by searching the error text, so changing those messages changes the
    // branch taken. A rejected saved password is cleared first and then asked for again; without
    // clearing it, the next attempt would use the same wrong one.
    if (b.kayitli_sifreyle && h.find("Şifre yanlış") != std::string::npos) {
      (void)kayitli_sifre_yaz(b.hedef, std::nullopt);
      sifre_penceresini_ac(u, b.hedef, b.ad);
    } else if (b.hesapla && (h.find("şifresiz") != std::string::npos || h.find("Şifre yanlış") != std::string::npos)) {
      sifre_penceresini_ac(u, b.hedef, b.ad);
    } else {
      u.baglanti_hatasi = fmt::format("{}: {}", b.ad.empty() ? b.hedef : b.ad, h);
    }
  }

  // `durum` holds either an error text or the new sign-in state, where an empty optional means
  // signed out. An error leaves `cihaz_kaydi` untouched.
  void operator()(sonuclar::Giris& s) {
    if (const auto* hata = std::get_if<std::string>(&s.durum)) {
      if (auto* h = acik<p::Hesap>(u)) {
        if (h->tarayici_girisi) {
          h->tarayici_girisi.reset();
          u.istekler.odak = true;
        }
        // An empty error text ends the waiting state without showing a message.
        h->is.hata = hata->empty() ? std::nullopt : std::optional(*hata);
        h->is.bekliyor = false;
      }
      return;
    }
    auto& yeni = std::get<std::optional<CihazKaydi>>(s.durum);
    // The window closes only if it was waiting for this sign-in, so an account window opened for
    // something else stays.
    if (auto* h = acik<p::Hesap>(u); h && yeni && h->is.bekliyor) {
      if (h->tarayici_girisi) u.istekler.odak = true;
      u.acik_pencere.reset();
    }
    // Must be read before `cihaz_kaydi` is overwritten below; the reload decision depends on the
    // previous state.
    const bool onceden_girili = u.cihaz_kaydi.has_value();
    u.cihaz_kaydi = yeni;
    if (u.boru_uzerinden()) {
      // `k` stays empty on sign-out or without an identity key, and is sent even then, so the host
      // at the other end of the pipe also learns that there is no identity.
      std::optional<KisiselKimlik> k;
      if (yeni && u.kimlik_anahtari) k = u.cevre.dis->kisisel_kimlik_yap(*yeni, *u.kimlik_anahtari);
      istek_gonder(*u.host_durumu->boru_ucu, istemciden::Hesap{k});
    }
    bilgisayarlarimi_yukle_baslat(u);
    // Reloads on the change from signed out to signed in, or on sign-out while an address book
    // client still exists. A renewed record for a user who was already signed in reloads nothing
    // here.
    if ((!onceden_girili && yeni) || (!yeni && u.defter_istemcisi)) defteri_yukle_baslat(u);
  }

  void operator()(sonuclar::KodGerekli& s) {
    if (auto* h = acik<p::Hesap>(u)) {
      h->iki_adim_bileti = s.bilet;
      // Clears both the waiting flag and any old error, so the code step starts fresh.
      h->is = {};
    }
  }

  void operator()(sonuclar::IkiAdimKurulumu& s) {
    if (auto* h = acik<p::Hesap>(u)) {
      h->iki_adim_bileti = s.bilet;
      h->kurulum_sirri = s.sir;
      h->otpauth_adresi = s.otpauth;
      h->kurulum_adimi = true;
      h->is = {};
    }
  }

  void operator()(sonuclar::HesapAcildi& s) {
    if (auto* h = acik<p::Hesap>(u)) {
      h->is.bekliyor = false;
      if (s.hata) {
        h->is.hata = s.hata;
      } else {
        h->eposta_gonderildi = true;
      }
    }
  }

  void operator()(sonuclar::DefterSonucu& s) {
    u.defter_yukleniyor = false;
    if (const auto* hata = std::get_if<std::string>(&s.gorunum)) {
      // The error goes to the window only if it is waiting for an address book job; otherwise it
      // goes to the general error strip.
      Pencere* pc = u.acik_pencere ? &*u.acik_pencere : nullptr;
      // Silme onayının hata satırı yoktur: bekleyen bir silme onayı varken gelen hata (ör. az önceki
      // silmenin) kaybolmasın, hata şeridine gider.
      const bool pencereye = pc && defter_bekleyen_pencere(*pc) && pc->is() && pc->is()->bekliyor;
      if (pencereye) {
        pencereye_hata_yaz(*pc, *hata);
      } else {
        u.defter_hatasi = *hata;
      }
      // Başarısız işlemin sakladığı anahtarlar da görünsün; meşgul kilit beklenmez.
      if (u.defter_istemcisi) {
        // `try_to_lock` keeps the interface from freezing behind a running job. If the lock is
        // busy, the old view simply stays.
        std::unique_lock k(u.defter_istemcisi->kilit, std::try_to_lock);
        if (k.owns_lock() && u.defter_istemcisi->istemci->ham_var()) {
          u.defter_gorunumu = u.defter_istemcisi->istemci->gorunum_kur();
        }
      }
      return;
    }
    auto& g = std::get<DefterGorunumu>(s.gorunum);
    // Collects the numbers whose online state will be asked for. Records of other types and
    // addresses that do not parse as a number are skipped.
    std::vector<std::uint32_t> numaralar;
    for (const auto& k : g.kayitlar) {
      if (k.icerik.tur != KayitTuru::Kestrova) continue;
      if (auto n = numara_coz(k.icerik.adres)) numaralar.push_back(*n);
    }
    u.istenen_numaralar->yaz(std::move(numaralar));
    u.defter_gorunumu = std::move(g);
    u.defter_hatasi.reset();
    // Starts at 1, so the text at index 0 survives a successful result while the others are
    // cleared.
    for (std::size_t i = 1; i < u.defter_metinleri.size(); ++i) u.defter_metinleri[i].clear();
    if (u.acik_pencere) {
      const Pencere& pc = *u.acik_pencere;
      const bool bekleyen = defter_bekleyen_pencere(pc) && u.acik_pencere->is() && u.acik_pencere->is()->bekliyor;
      if (bekleyen || std::holds_alternative<p::SubeSil>(pc.deger)) u.acik_pencere.reset();
    }
  }

  void operator()(sonuclar::SubeKisileri& s) {
    auto* sp = acik<p::Sube>(u);
    if (!sp) return;
    if (const auto* hata = std::get_if<std::string>(&s.kisiler)) {
      sp->is.hata = *hata;
      // `kisiler_yuklendi` stays unset on an error, so the list does not pass for a loaded one.
      return;
    }
    sp->kisiler.clear();
    for (const auto& k : std::get<std::vector<DefterKisisi>>(s.kisiler)) {
      sp->kisiler.push_back(SubeKisisiSecimi{k.id, k.ad, k.ben, k.ben});
    }
    sp->kisiler_yuklendi = true;
  }

  void operator()(sonuclar::MdmListesi& s) {
    auto* v = acik<p::Varkent>(u);
    if (!v) return;
    // Both flags drop before the error check, so the window leaves its busy state on either
    // outcome.
    v->is.bekliyor = false;
    v->yukleniyor = false;
    if (const auto* hata = std::get_if<std::string>(&s.liste)) {
      v->is.hata = *hata;
      return;
    }
    auto& [satirlar, sayi] = std::get<0>(s.liste);
    v->satirlar = std::move(satirlar);
    v->makine_sayisi = sayi;
  }

  void operator()(sonuclar::YoneticiIsi& s) {
    if (!s.hata) {
      yeniden_baslat();
    }
    if (u.acik_pencere) pencereye_hata_yaz(*u.acik_pencere, *s.hata);
  }

  void operator()(sonuclar::OnayIstegi& s) {
    // Yalnız pencerenin kendi hostunun onay olaylarından gelir: hizmet kipinde istemi tepsi gösterir
    // (host kanaldan onay isteğini yalnız tepsiye yollar).
    u.acik_pencere = Pencere{p::BaglantiIstegi{s.ad, s.kimlik, u.saat()}};
    u.istekler.odak = true;
    u.istekler.dikkat = true;
  }

  void operator()(sonuclar::OnayGeriAlindi& s) {
    // Comparing `kimlik` keeps a withdrawn older request from closing the window of a newer one.
    if (auto* o = acik<p::BaglantiIstegi>(u); o && o->kimlik == s.kimlik) u.acik_pencere.reset();
  }

  void operator()(sonuclar::SurumKontrolu& s) {
    guncelleme_durumunu_yaz(u, s.surum);
    // Dönemsel denetim daha yeni bir sürüm bulduysa kullanıcının dikkati istenir (bilgi düzeyinde).
    if (s.surum) u.istekler.dikkat = true;
  }

  // Unlike the periodic check, this one also reports failure and "up to date" through
  // `denetim_sonucu`, and does not ask for attention.
  void operator()(sonuclar::SurumDenetimi& s) {
    if (const auto* hata = std::get_if<std::string>(&s.surum)) {
      u.denetim_sonucu = DenetimSonucu{DenetimSonucu::Tur::Hata, *hata};
      return;
    }
    const auto& surum = std::get<std::optional<Surum>>(s.surum);
    u.denetim_sonucu = DenetimSonucu{surum ? DenetimSonucu::Tur::YeniSurumVar : DenetimSonucu::Tur::Guncel, {}};
    guncelleme_durumunu_yaz(u, surum);
  }

  void operator()(sonuclar::Indirme& s) {
    using G = GuncellemeDurumu::Tur;
    if (const auto* dosya = std::get_if<std::filesystem::path>(&s.dosya)) {
      // The version is carried over from the old state, and `Kuruluyor` is set before the
      // installation starts.
      u.guncelleme_durumu = GuncellemeDurumu{G::Kuruluyor, u.guncelleme_durumu.surum, nullptr, {}};
      guncelleme_kurulumunu_baslat(u, *dosya);
      return;
    }
    std::optional<Surum> surum;
    // The version is copied before the state is overwritten, and only if a download was really in
    // progress.
    if (u.guncelleme_durumu.tur == G::Iniyor) surum = u.guncelleme_durumu.surum;
    u.guncelleme_durumu = GuncellemeDurumu{G::GuncellemeHatasi, surum, nullptr, std::get<std::string>(s.dosya)};
  }

  void operator()(sonuclar::TakmaAd& s) {
    auto* t = acik<p::TakmaAd>(u);
    if (!t) return;
    t->is.bekliyor = false;
    if (const auto* hata = std::get_if<std::string>(&s.takma)) {
      t->is.hata = *hata;
      return;
    }
    const auto& takma = std::get<std::optional<std::string>>(s.takma);
    // When the host runs behind the pipe, it is told the alias directly; the file is updated in
    // either case.
    if (u.boru_uzerinden()) {
      u.host_durumu->takma->yaz(takma);
      istek_gonder(*u.host_durumu->boru_ucu, istemciden::Takma{takma});
    }
    std::error_code hk;
    if (takma) {
      (void)dosya_atomik_yaz(takma_ad_yolu(), std::string_view(*takma));
    } else {
      // The `hk` overload does not throw, and a file that is already absent is no problem.
      std::filesystem::remove(takma_ad_yolu(), hk);
    }
    u.acik_pencere.reset();
    bildirim_yaz(u, takma ? fmt::format("Takma ad: {}", *takma) : std::string("Takma ad kaldırıldı"));
  }

  void operator()(sonuclar::CevrimiciDurumlar& s) {
    // Merges into the map: numbers missing from this message keep their last known state.
    for (const auto& [n, c] : s.durumlar) u.cevrimici[n] = c;
  }

  void operator()(sonuclar::Bilgisayarlar& s) {
    auto* b = std::get_if<Bilgisayarlarim>(&s.liste);
    // On an error the previous list stays on screen.
    if (!b) return;
    u.istenen_numaralar->ile([&](std::vector<std::uint32_t>& numaralar) {
      auto ekle = [&](std::uint32_t n) {
        // Skips numbers already present: with 5 and 7 in the list, computers 7 and 9 give 5, 7, 9.
        if (std::find(numaralar.begin(), numaralar.end(), n) == numaralar.end()) numaralar.push_back(n);
      };
      for (const auto& k : b->kendi) ekle(k.numara);
      for (const auto& k : b->paylasilanlar) ekle(k.numara);
    });
    u.bilgisayarlarim = std::move(*b);
  }

  void operator()(sonuclar::Paylasimlar& s) {
    auto* pp = acik<p::Paylas>(u);
    // The window may by now show another computer; an answer for the old number must not fill its
    // list.
    if (!pp || pp->numara != s.numara) return;
    pp->kisiler_yuklendi = true;
    if (auto* l = std::get_if<std::vector<Kisi>>(&s.kisiler)) {
      pp->kisiler = std::move(*l);
      return;
    }
    pp->kisiler.clear();
    // `PaylasimIslemi` writes a message and then starts this load, so a load error must not
    // replace that message or disturb an open password field.
    if (!pp->mesaj && !pp->kalici) pp->mesaj = std::pair{std::get<std::string>(s.kisiler), true};
  }

  void operator()(sonuclar::PaylasimIslemi& s) {
    if (auto* pp = acik<p::Paylas>(u); pp && pp->numara == s.numara) {
      pp->is.bekliyor = false;
      if (s.hata && (s.metin == GECICI_SIFRE_HATASI || s.metin == KALICI_SIFRE_HATALI)) {
        pp->kalici_gerekli = true;
        // The rejected password is emptied so that it is typed again rather than resent.
        if (pp->kalici) pp->kalici->clear();
      }
      pp->mesaj = std::pair{s.metin, s.hata};
    }
    // Both lists are reloaded even after an error or with the window closed.
    paylasimlari_yukle_baslat(u, s.numara);
    bilgisayarlarimi_yukle_baslat(u);
  }
};

}  // namespace

bool bu_bilgisayar_degil(const YerelBilgisayar& b, std::string_view kendi_adi, std::optional<std::uint32_t> kendi_numara,
                         std::optional<std::uint32_t> dosyadaki_numara,
                         const std::function<bool(std::string_view ip)>& bu_makineden) {
  // A number match decides at once, whatever the source address; the name is the weaker sign and
  // comes last. With own name "DEBIAN" and number 5, an announcement "debian" with number 9 is
  // kept if it comes from another machine's address and dropped if it comes from one of ours.
  if (kendi_numara && b.numara == *kendi_numara) return false;
  if (dosyadaki_numara && b.numara == *dosyadaki_numara) return false;
  if (bu_makineden && !bu_makineden(b.ip)) return true;
  // Changes only A to Z, independent of the locale; bytes of non-ASCII letters are compared as
  // they are.
  auto kucuk = [](std::string_view s) {
    std::string r(s);
    for (char& c : r) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
  };
  return kucuk(b.ad) != kucuk(kendi_adi);
}

// `sonuc` is taken by value so handlers can move lists out of it. A new message type without an
// overload in `Uygulayici` does not compile.
void sonucu_uygula(Uygulama& u, IsSonucu sonuc) { std::visit(Uygulayici{u}, sonuc.deger); }

void sonuclari_uygula(Uygulama& u) {
  while (auto s = u.sonuc_kanali->hemen_al()) sonucu_uygula(u, std::move(*s));
}

}  // namespace kestrova::ana
