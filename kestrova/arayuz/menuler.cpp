/*
 * Draws the popup menus and passes a pending dialog to the function that draws its body. Each menu
 * function builds a `Menu` from the current data and hands it to `menu_ciz`, which draws the items
 * and appends the action of a clicked button to the caller's `eylemler` list; the action is not
 * carried out here. The account menu alone gathers its input from the application state first.
 * `pencere_govdesi` and `pencere_basligi` both work from the alternative held in `pencere.deger`,
 * so a new dialog type has to be added to both.
 */
#include "kestrova/arayuz/menuler.hpp"

#include <variant>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kayit_alanlari.hpp"
#include "kestrova/arayuz/ust_cubuk.hpp"
#include "kestrova/arayuz/uygulama.hpp"
#include "kestrova/sayfalar/girisler.hpp"

namespace kestrova::ana {

namespace {

// Hizmetin kurulu olup olmadığı en çok 2 saniyede bir sorulur; yanıt ImGui'nin geçici belleğinde.
bool hizmet_kurulu_sakli(const Uygulama& u) {
  // This storage belongs to the current ImGui window, so the saved answer does too, and the ids
  // depend on the id stack at the time of the call.
  ImGuiStorage* d = ImGui::GetStateStorage();
  const ImGuiID zaman_kimligi = ImGui::GetID("hizmet-kurulu-zaman");
  const ImGuiID deger_kimligi = ImGui::GetID("hizmet-kurulu");
  const float simdi = static_cast<float>(ImGui::GetTime());
  // -1 means that no time has been stored yet, which forces the question on the first call.
  const float son = d->GetFloat(zaman_kimligi, -1.0f);
  // An answer fetched at 10.0 is still used at 11.9 and fetched again at 12.0.
  if (son < 0 || simdi - son >= 2.0f) {
    // If no query function is set, the service counts as not installed; that answer is stored as
    // well.
    d->SetBool(deger_kimligi, u.cevre.hizmet_kurulu_mu ? u.cevre.hizmet_kurulu_mu() : false);
    d->SetFloat(zaman_kimligi, simdi);
  }
  return d->GetBool(deger_kimligi);
}

// `arayuz` may be null, and then the theme row draws nothing. The type is written as
// `kestrova::Pencere` because plain `Pencere` means the dialog in this namespace.
void menu_ogelerini_ciz(kestrova::Pencere* arayuz, const Palet& p, const Menu& m, std::vector<Eylem>& eylemler) {
  // An invisible item of no height makes the popup at least this wide; 0 leaves the width to the
  // items.
  if (m.en_az_genislik > 0) ImGui::Dummy(ImVec2(m.en_az_genislik, 0));
  int sira = 0;
  for (const MenuOgesi& o : m.ogeler) {
    // Items are told apart by position, so equal texts do not clash. The matching `PopID` comes
    // after the switch, so a case must leave with `break`, not `return`.
    ImGui::PushID(sira++);
    switch (o.tur) {
      case MenuOgesi::Tur::Baslik:
        renkli_metin(kalin_yazi(13.5f), p.yazi, o.metin.c_str());
        break;
      case MenuOgesi::Tur::Ayirici:
        ImGui::Separator();
        break;
      case MenuOgesi::Tur::TemaSatiri:
        if (arayuz) tema_satiri(*arayuz, p);
        break;
      case MenuOgesi::Tur::Dugme:
        if (ImGui::MenuItem(o.metin.c_str())) {
          // The item's function runs only on the click, so whatever it reads is as fresh as that
          // moment. It is called without a check, so a button item must carry a function.
          eylemler.push_back(o.eylem());
          ImGui::CloseCurrentPopup();
        }
        // This must stay right after `MenuItem`, since `IsItemHovered` asks about the last item
        // drawn. The "%s" keeps a percent sign in the hint from being read as a format.
        if (!o.ipucu.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", o.ipucu.c_str());
        break;
    }
    ImGui::PopID();
  }
}

}  // namespace

void menu_ciz(kestrova::Pencere& arayuz, const Palet& p, const Menu& m, std::vector<Eylem>& eylemler) {
  menu_ogelerini_ciz(&arayuz, p, m, eylemler);
}

void menu_ciz(const Palet& p, const Menu& m, std::vector<Eylem>& eylemler) { menu_ogelerini_ciz(nullptr, p, m, eylemler); }

// Collects what the account menu model needs, so that the model itself does not touch `Uygulama`.
// Without a user record the name and the `kullanici_var` flag keep their defaults, and the model
// then leaves out the "Takma ad…" button.
HesapMenusuGirdisi hesap_menusu_girdisi(const Uygulama& u, bool hizmet_kurulu) {
  HesapMenusuGirdisi g;
  const std::optional<HesapOzeti> h = hesap_ozeti(u);
  if (h && h->kullanici) {
    // Adı boş bir kullanıcı kaydında başlık e-postasıdır.
    g.ad = h->kullanici->ad.empty() ? h->kullanici->eposta : h->kullanici->ad;
    g.kullanici_var = true;
  }
  g.takma_ad = kendi_takma_ad(u);
  // The view is tested first, so its fields are read only when it exists; the vault must exist and
  // also be manageable.
  g.kasa_degistirilebilir =
      u.defter_gorunumu && u.defter_gorunumu->kasa_var && u.defter_gorunumu->kasa_yonetebilir;
  g.hizmet_kurulu = hizmet_kurulu;
  // The service state goes in twice: the value above, possibly up to 2 seconds old, picks the
  // button's text, while this function lets the click ask again.
  g.hizmet_kurulu_mu = u.cevre.hizmet_kurulu_mu;
  g.gorunen_ad_oku = gorunen_adi_oku;
  return g;
}

void hesap_menusu(kestrova::Pencere& arayuz, const Palet& p, const Uygulama& u, std::vector<Eylem>& eylemler) {
  // The temporary menu lives until `menu_ciz` returns, so a clicked item's function still exists
  // when it is called.
  menu_ciz(arayuz, p, hesap_menusu_modeli(hesap_menusu_girdisi(u, hizmet_kurulu_sakli(u))), eylemler);
}

void defter_menusu(kestrova::Pencere& arayuz, const Palet& p, const DefterGorunumu& gorunum,
                   std::vector<Eylem>& eylemler) {
  menu_ciz(arayuz, p, defter_menusu_modeli(gorunum), eylemler);
}

void kayit_menusu(kestrova::Pencere& arayuz, const Palet& p, const KayitGorunumu& kayit, bool sik_kullanilan,
                  const Bilgisayarlarim* bilgisayarlarim, std::vector<Eylem>& eylemler) {
  menu_ciz(arayuz, p, kayit_menusu_modeli(kayit, sik_kullanilan, bilgisayarlarim), eylemler);
}

void sube_menusu(kestrova::Pencere& arayuz, const Palet& p, const std::string& id, const std::string& ad,
                 const SubeGorunumu* sube, std::vector<Eylem>& eylemler) {
  menu_ciz(arayuz, p, sube_menusu_modeli(id, ad, sube), eylemler);
}

void kendi_pc_menusu(kestrova::Pencere& arayuz, const Palet& p, const KendiPc& pc, std::vector<Eylem>& eylemler) {
  menu_ciz(arayuz, p, kendi_pc_menusu_modeli(pc), eylemler);
}

void paylasilan_pc_menusu(kestrova::Pencere& arayuz, const Palet& p, const PaylasilanPc& pc,
                          std::vector<Eylem>& eylemler) {
  menu_ciz(arayuz, p, paylasilan_pc_menusu_modeli(pc), eylemler);
}

const char* pencere_basligi(const Pencere& pencere) {
  static constexpr const char* BASLIKLAR[] = {
      "Şifre",         "Hesap",          "Kalıcı şifre",      "Bilgisayar",      "Şube",
      "Kasa şifresi",  "Takma ad",       "CSV'den içe aktar", "Varkent'den al",  "Etiketler",
      "Numaramı yenile", "Silme onayı",  "Gözetimsiz erişim", "Görünen ad",      "Bağlantı isteği",
      "Paylaş"};
  // This checks the number of titles, not their order: each title must stand at the position of
  // its type in `Pencere::Deger`, so reordering the variant means reordering the table.
  static_assert(std::size(BASLIKLAR) == std::variant_size_v<Pencere::Deger>);
  return BASLIKLAR[pencere.deger.index()];
}

void pencere_govdesi(Pencere& pencere, Uygulama& u, const Palet& p, bool& kapansin, std::vector<Eylem>& eylemler) {
  namespace pc = pencereler;
  // `d` is a reference to the value inside the variant, so the dialog function edits the stored
  // state and its input lasts into the next frame.
  std::visit(
      [&](auto& d) {
        using T = std::decay_t<decltype(d)>;
        // `if constexpr` keeps only the matching branch for each type, which is why functions
        // taking different dialog types can share one lambda. The final `static_assert` depends on
        // `T`, so it stops the build only when the variant holds a type that no branch handles.
        if constexpr (std::is_same_v<T, pc::SifreKaydet>) sifre_kaydet_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Hesap>) hesap_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::KaliciSifre>) kalici_sifre_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Kayit>) kayit_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Sube>) sube_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::KasaSifresi>) kasa_sifresi_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::TakmaAd>) takma_ad_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Csv>) csv_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Varkent>) varkent_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Etiketler>) etiketler_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::NumaraYenile>) numara_yenile_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::SubeSil>) sube_sil_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::GozetimsizErisim>)
          gozetimsiz_erisim_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::GorunenAd>) gorunen_ad_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::BaglantiIstegi>)
          baglanti_istegi_penceresi(u, p, d, kapansin, eylemler);
        else if constexpr (std::is_same_v<T, pc::Paylas>) paylas_penceresi(u, p, d, kapansin, eylemler);
        else static_assert(sizeof(T) == 0, "pencere türü eksik");
      },
      pencere.deger);
}

}  // namespace kestrova::ana
