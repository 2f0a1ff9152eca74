/*
 * Maps the command line to one mode and runs it. kestrova_ana attaches the console, warns about a
 * password among the arguments and asks giris_karari for a GirisKarari; it then detaches the
 * console if the decision says so and hands the decision to calistir. giris_karari only inspects
 * the words and the program name, so reading stdin and starting work are left to calistir, whose
 * result becomes exit code 0 or 1. The text helpers keep no state, and the stdin readers all build
 * on ham_satir.
 */
#include "kestrova/giris/giris.hpp"

#include <cstdio>
#include <iostream>

#include <fmt/core.h>

#include "kestrova/arayuz/acilis.hpp"
#include "kestrova/boru/hizmet_komutlari.hpp"
#include "kestrova/defter/defter_komutu.hpp"
#include "kestrova/giris/konsol.hpp"
#include "kestrova/goruntuleyici/baglan_komutu.hpp"
#include "kestrova/hesap/guncelleme.hpp"
#include "kestrova/hesap/hesap_komutlari.hpp"
#include "kestrova/goruntuleyici/sina_komutu.hpp"
#include "kestrova/hizmet/hizmet_calisma.hpp"
#include "kestrova/hizmet/hizmet_gunlugu.hpp"
#include "kestrova/hizmet/hizmet_yoneticisi.hpp"
#include "kestrova/hizmet/kurulum.hpp"
#include "kestrova/hizmet/pano_dosyalari.hpp"
#include "kestrova/hizli/hizli_destek.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/host/host_komutu.hpp"
#include "kestrova/host/kodlayici_sina.hpp"
#include "kestrova/tepsi/tepsi.hpp"
#include "kestrova/tepsi/tepsi_modeli.hpp"

namespace kestrova {

namespace {

constexpr std::string_view KULLANIM =
    "kullanım:\n"
    "  kestrova host [--sinama] [--sentetik] [--port 7070]\n"
    "  kestrova baglan <numara|ip[:port]> --sifre <şifre>\n";

// I, L, O, 0 and 1 are absent, so a code containing one of them is refused. Only capitals are
// listed, which is why hizli_destek_kodu uppercases a letter before looking it up.
constexpr std::string_view HIZLI_ALFABE = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::string_view BAGLANTI_ONEKI = "kestrova://";

// Options that may stand first in place of a command word. giris_karari compares them with the
// first word only.
constexpr std::string_view PENCERE_SECENEKLERI[] = {"--hedef",       "--devam",  "--yeniden",  "--port",
                                                    "--arka",        "--sinama", "--sentetik", "--pano-kapali",
                                                    "--sunucu",      "--sunucu-yok"};

// Ana pencere: kendi tepsi simgesi tepsinin resmiyle (noktasız).
Bos ana_pencere(const std::vector<std::string>& sozcukler) {
  ana::UygulamaCevresi c = ana::varsayilan_cevre();
  c.tepsi_simgesi = [] { return std::optional<RgbaResim>(tepsi_simgesi_yap(false)); };
  return ana::arayuzu_calistir(sozcukler, std::move(c));
}

Bos calistir(const GirisKarari& k) {
  switch (k.kip) {
    case Kip::AnaPencere:
      return ana_pencere(k.sozcukler);
    case Kip::HizliDestek: {
      HizliCevre c;
      // Kayıt alınamazsa ana pencere açılır.
      c.ana_pencere = [] { return ana_pencere({}); };
      return hizli_destek_calistir(k.hizli_kod, c);
    }
    case Kip::Host:
      return host_komutu(k.sozcukler);
    case Kip::Baglan:
      return goruntuleyici_komutu(k.sozcukler);
    case Kip::Sina: {
      std::string sifre = k.sifre;
      // giris_karari leaves k.sifre empty in this case. A failed read ends the mode here, before
      // sina_komutu is called.
      if (k.sifre_stdin) {
        auto satir = satir_oku();
        if (!satir) return basarisiz(satir.hata());
        sifre = std::move(*satir);
      }
      return sina_komutu(k.hedef, sifre, k.cikti, k.sozcukler);
    }
    case Kip::Tepsi:
      return tepsiyi_calistir();
    case Kip::Hizmet:
      return hizmet_olarak_calis();
    case Kip::HizmetYoneticisi:
      return hizmet_yoneticisini_calistir(k.sozcukler);
    case Kip::HizmetKur:
    case Kip::HizmetKaldir: {
      const bool kur = k.kip == Kip::HizmetKur;
      const Bos sonuc = kur ? hizmeti_kur(k.veri ? std::optional<std::filesystem::path>(*k.veri) : std::nullopt)
                             : hizmeti_kaldir();
      // Written before the result is examined, so a failed install or removal reaches the service
      // log as well as the caller.
      hizmet_gunlugune_yaz(
          fmt::format("{}: {}", kur ? "kur" : "kaldir", sonuc.tamam() ? std::string(tamam_metni()) : sonuc.hata().zincir()));
      if (!sonuc) return sonuc;
      fmt::print("{}\n", kur ? "Kestrova hizmeti kuruldu ve başlatıldı" : "Kestrova hizmeti kaldırıldı");
      return {};
    }
    case Kip::HizmetYenile:
      return hizmet_yenile_komutu();
    case Kip::HizmetDurum:
      return hizmet_durum_komutu(k.sozcukler);
    case Kip::Kaldir:
      if (auto r = programi_kaldir(); !r) return r;
      fmt::print("Kestrova kaldırıldı\n");
      return {};
    case Kip::Giris:
      // The readers are passed as functions, not called here, so stdin stays untouched until the
      // command asks for a line. The address book command below gets the variant that keeps blanks
      // around a password.
      return giris_komutu(k.sozcukler, satir_oku, sifre_oku);
    case Kip::Defter:
      return defter_komutu(k.sozcukler, sifre_oku_bosluklu);
    case Kip::PanoDosyalar:
      return pano_dosyalari_komutu();
    case Kip::KodlayiciSina:
      return kodlayici_sinamasi(k.sozcukler);
    case Kip::Surum:
      fmt::print("{}\n", yapi_numarasi());
      return {};
    case Kip::Version:
      fmt::print("kestrova {}\n", surum_metni());
      return {};
    case Kip::GuncellemeImzala:
      return guncelleme_imzala_komutu(k.surum_dosyasi, k.anahtar_dosyasi);
    case Kip::GuncellemeAnahtar:
      return guncelleme_anahtar_komutu(k.anahtar_dosyasi);
    case Kip::GuncellemeDenetle:
      return guncelleme_denetle_komutu();
    case Kip::Kullanim:
      // A string_view carries its own length, so the size is passed explicitly. Unknown commands
      // end here too, and because the result is success the exit code is 0.
      std::fwrite(KULLANIM.data(), 1, KULLANIM.size(), stderr);
      return {};
    case Kip::GirisHatasi:
      // The decision's text becomes an ordinary error, so kestrova_ana prints it and exits with 1,
      // just as for a mode that failed while running.
      return Hata(k.hata_metni);
  }
  // Each Kip enumerator has a case that returns, so only a value outside the enumeration gets this
  // far.
  return {};
}

GirisKarari karar(Kip kip, std::vector<std::string> sozcukler = {}) {
  GirisKarari k;
  k.kip = kip;
  k.sozcukler = std::move(sozcukler);
  return k;
}

GirisKarari hata_karari(std::string metin) {
  GirisKarari k;
  k.kip = Kip::GirisHatasi;
  k.hata_metni = std::move(metin);
  return k;
}

}  // namespace

std::string_view kullanim_metni() { return KULLANIM; }

// The first occurrence decides: "--port 1 --port 2" gives "1". The following word is taken as it
// stands, even if it looks like an option, and an option that is the last word has no value.
std::optional<std::string> secenek_degeri(const std::vector<std::string>& sozcukler, std::string_view ad) {
  for (std::size_t i = 0; i < sozcukler.size(); ++i) {
    if (sozcukler[i] == ad) {
      if (i + 1 < sozcukler.size()) return sozcukler[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The index counts from the first word after the program name, so main adds one to reach the same
// word in argv. For {"baglan", "123", "--sifre", "x"} the result is {3}.
std::vector<std::size_t> gizli_sozcukler(const std::vector<std::string>& sozcukler) {
  if (sozcukler.empty()) return {};
  std::string_view ad;
  if (sozcukler[0] == "sina" || sozcukler[0] == "baglan")
    ad = "--sifre";
  else if (sozcukler[0] == "host")
    ad = "--kalici-sifre-belirle";
  else
    return {};
  // Stopping one short of the end keeps i + 1 valid, so a trailing option yields nothing. This
  // must pick the same occurrence as secenek_degeri, otherwise a word other than the password in
  // use would be masked.
  for (std::size_t i = 0; i + 1 < sozcukler.size(); ++i)
    if (sozcukler[i] == ad) return {i + 1};
  return {};
}

std::optional<std::string_view> komut_satiri_sifresi_uyarisi(const std::vector<std::string>& sozcukler) {
  const auto gizli = gizli_sozcukler(sozcukler);
  if (gizli.empty()) return std::nullopt;
  // gizli is not empty here, so sozcukler[0] exists and is one of the three commands
  // gizli_sozcukler knows.
  if (sozcukler[0] != "host")
    return "Uyarı: --sifre ile verilen şifre program başlarken bu bilgisayardaki öteki kullanıcılara görünür; "
           "şifreyi --sifre-stdin ile standart girdiden verin";
  // The marker is not a password, yet gizli_sozcukler still returns its position, so it has to be
  // recognised here to avoid a pointless warning.
  if (sozcukler[gizli.front()] == KALICI_SIFRE_STDIN) return std::nullopt;
  return "Uyarı: komut satırında verilen kalıcı şifre program başlarken bu bilgisayardaki öteki kullanıcılara "
         "görünür; şifreyi standart girdiden verin (--kalici-sifre-belirle -)";
}

bool bayrak_var_mi(const std::vector<std::string>& sozcukler, std::string_view ad) {
  for (const auto& s : sozcukler)
    if (s == ad) return true;
  return false;
}

// "Destek-abcd2345.exe" gives "ABCD2345": reading stops after eight characters, so whatever
// follows the code is ignored. The prefix is case-sensitive and only its first occurrence is
// tried.
std::optional<std::string> hizli_destek_kodu(std::string_view program_adi) {
  const auto yer = program_adi.find("Destek-");
  if (yer == std::string_view::npos) return std::nullopt;
  // Karakterler (bayt değil) alınır: ASCII olmayan bir karakter de bir karakter sayılır.
  std::string kod;
  std::size_t karakter = 0;
  bool gecerli = true;
  // The 7 skips "Destek-". i moves in bytes while karakter counts characters, so the two drift
  // apart after a multi-byte character.
  for (std::size_t i = yer + 7; i < program_adi.size() && karakter < 8;) {
    const auto b = static_cast<unsigned char>(program_adi[i]);
    std::size_t n = 1;
    // The lead byte gives the length of the UTF-8 sequence: 0xC3 means 2 bytes, 0xE2 means 3. If
    // the name ends in the middle of a sequence, i passes the size and the loop stops without
    // reading further.
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    char c = static_cast<char>(b);
    if (n != 1) {
      gecerli = false;
    } else {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (HIZLI_ALFABE.find(c) == std::string_view::npos) gecerli = false;
      kod += c;
    }
    i += n;
    ++karakter;
  }
  // An invalid character does not stop the loop, so both conditions are judged here.
  // "Destek-ABC.exe" fails on both: it has seven characters and one of them is a dot.
  if (karakter != 8 || !gecerli) return std::nullopt;
  return kod;
}

// The limit counts kept characters, not input: with sinir 3, "1 2 3 4" gives "123". Bytes of
// non-ASCII characters match none of the ranges and drop out.
std::string hedef_temizle(std::string_view metin, std::size_t sinir) {
  std::string sonuc;
  for (char c : metin) {
    if (sonuc.size() >= sinir) break;
    const bool uygun = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == ':' || c == '@' || c == '-';
    if (uygun) sonuc += c;
  }
  return sonuc;
}

std::string baglantidan_hedef(std::string_view baglanti) {
  while (baglanti.starts_with(BAGLANTI_ONEKI)) baglanti.remove_prefix(BAGLANTI_ONEKI.size());
  while (baglanti.starts_with("baglan/")) baglanti.remove_prefix(7);
  while (baglanti.ends_with('/')) baglanti.remove_suffix(1);
  return hedef_temizle(baglanti, 80);
}

Sonuc<std::uint32_t> sayi_ayristir(std::string_view metin) {
  std::string_view s = metin;
  // One plus sign is accepted, but a plus alone leaves nothing and is refused like empty text.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return Hata(fmt::format("sayı değil: \"{}\"", std::string(metin)));
  std::uint64_t d = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return Hata(fmt::format("sayı değil: \"{}\"", std::string(metin)));
    d = d * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps d within 32 bits before the next multiplication, so the
    // 64-bit value cannot wrap however long the text is. 4294967295 passes; 4294967296 fails on
    // its last digit.
    if (d > 0xFFFFFFFFull) return Hata(fmt::format("sayı çok büyük: {}", std::string(metin)));
  }
  return static_cast<std::uint32_t>(d);
}

std::string_view yetki_verilmedi_metni() { return "Yönetici izni verilmedi"; }
std::string_view tamam_metni() { return "tamam"; }

namespace {

Sonuc<std::string> ham_satir() {
  std::string satir;
  // An empty line is a success and returns empty text. A last line without a newline also
  // succeeds, because getline fails at the end of input only when it has read nothing.
  if (!std::getline(std::cin, satir)) {
    if (std::cin.eof() && satir.empty()) return Hata("standart girdi kapandı");
    if (!std::cin.eof()) return Hata("standart girdi okunamadı");
  }
  return satir;
}

}  // namespace

Sonuc<std::string> satir_oku() {
  auto s = ham_satir();
  if (!s) return s;
  std::string_view v = *s;
  // getline has already removed the \n; the \r of a CRLF line ending is still there and is trimmed
  // with the blanks.
  auto bosluk = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!v.empty() && bosluk(v.front())) v.remove_prefix(1);
  while (!v.empty() && bosluk(v.back())) v.remove_suffix(1);
  // v only points into s, so the trimmed text is copied out before s goes away.
  return std::string(v);
}

Sonuc<std::string> satir_oku_bosluklu() {
  auto s = ham_satir();
  if (!s) return s;
  while (!s->empty() && (s->back() == '\r' || s->back() == '\n')) s->pop_back();
  return s;
}

Sonuc<std::string> sifre_oku() {
  // The object needs a name: it then lives until the line has been read and restores the echo on
  // return. An unnamed temporary would be destroyed before satir_oku starts.
  const YankiKapali yanki;
  return satir_oku();
}

Sonuc<std::string> sifre_oku_bosluklu() {
  const YankiKapali yanki;
  return satir_oku_bosluklu();
}

// The first match decides: no words at all, then command words, then window options, then a link.
// Comparisons are exact and case-sensitive.
GirisKarari giris_karari(const std::vector<std::string>& sozcukler, const std::optional<std::string>& program_adi) {
  if (sozcukler.empty()) {
    if (program_adi) {
      // The program name counts only when there are no arguments; a name without a valid code
      // falls through to the main window.
      if (auto kod = hizli_destek_kodu(*program_adi)) {
        GirisKarari k = karar(Kip::HizliDestek);
        k.hizli_kod = *kod;
        k.konsoldan_ayril = true;
        return k;
      }
    }
    GirisKarari k = karar(Kip::AnaPencere);
    k.konsoldan_ayril = true;
    return k;
  }
  const std::string& ilk = sozcukler[0];
  if (ilk == "host") return karar(Kip::Host, sozcukler);
  if (ilk == "baglan") return karar(Kip::Baglan, sozcukler);
  if (ilk == "sina") {
    if (sozcukler.size() < 2) return hata_karari("hedef gerekli");
    // `baglan` gibi: --sifre-stdin şifreyi standart girdinin ilk satırından okutur ve --sifre'ye
    // üstün gelir.
    const bool sifre_stdin = bayrak_var_mi(sozcukler, "--sifre-stdin");
    auto sifre = secenek_degeri(sozcukler, "--sifre");
    // Past this check sifre holds a value whenever sifre_stdin is false, which the dereference
    // below relies on.
    if (!sifre && !sifre_stdin) return hata_karari("--sifre gerekli");
    GirisKarari k = karar(Kip::Sina, sozcukler);
    k.hedef = sozcukler[1];
    k.sifre_stdin = sifre_stdin;
    if (!sifre_stdin) k.sifre = *sifre;
    k.cikti = secenek_degeri(sozcukler, "--cikti").value_or("sina.ppm");
    return k;
  }
  if (ilk == "tepsi") return karar(Kip::Tepsi);
  if (ilk == "hizmet") {
    const std::string ikinci = sozcukler.size() > 1 ? sozcukler[1] : std::string();
    if (sozcukler.size() > 1 && ikinci == "kur") {
      GirisKarari k = karar(Kip::HizmetKur, sozcukler);
      k.veri = secenek_degeri(sozcukler, "--veri");
      return k;
    }
    if (sozcukler.size() > 1 && ikinci == "kaldir") return karar(Kip::HizmetKaldir, sozcukler);
    if (sozcukler.size() > 1 && ikinci == "yenile") return karar(Kip::HizmetYenile, sozcukler);
    if (sozcukler.size() > 1 && ikinci == "durum") return karar(Kip::HizmetDurum, sozcukler);
    // Both a bare "hizmet" and one followed by an unlisted word run as the service, and the extra
    // words are not passed on.
    return karar(Kip::Hizmet);
  }
  if (ilk == "kaldir") return karar(Kip::Kaldir);
  // Linux'ta hizmet yöneticisinin kendisi (işletim sisteminin hizmet yöneticisinin karşılığı).
  if (ilk == "hizmet-yoneticisi") return karar(Kip::HizmetYoneticisi, sozcukler);
  if (ilk == "giris") return karar(Kip::Giris, sozcukler);
  if (ilk == "defter") return karar(Kip::Defter, sozcukler);
  if (ilk == "pano-dosyalar") return karar(Kip::PanoDosyalar);
  if (ilk == "kodlayici-sina") return karar(Kip::KodlayiciSina, sozcukler);
  if (ilk == "surum") return karar(Kip::Surum);
  if (ilk == "version" || ilk == "--version") return karar(Kip::Version);
  if (ilk == "guncelleme-imzala") {
    if (sozcukler.size() < 3) return hata_karari("kullanım: guncelleme-imzala <surum.json> <anahtar>");
    GirisKarari k = karar(Kip::GuncellemeImzala);
    k.surum_dosyasi = sozcukler[1];
    k.anahtar_dosyasi = sozcukler[2];
    return k;
  }
  if (ilk == "guncelleme-anahtar") {
    if (sozcukler.size() < 2) return hata_karari("anahtar yolu gerekli");
    GirisKarari k = karar(Kip::GuncellemeAnahtar);
    k.anahtar_dosyasi = sozcukler[1];
    return k;
  }
  if (ilk == "guncelleme-denetle") return karar(Kip::GuncellemeDenetle);
  for (auto secenek : PENCERE_SECENEKLERI) {
    if (ilk == secenek) {
      // The matched option is itself part of what the window needs, so the list is passed whole.
      GirisKarari k = karar(Kip::AnaPencere, sozcukler);
      k.konsoldan_ayril = true;
      return k;
    }
  }
  if (ilk.size() >= BAGLANTI_ONEKI.size() && ilk.starts_with(BAGLANTI_ONEKI)) {
    // The link is rewritten as if --hedef had been typed, so the window handles a single form.
    // Words after the link are dropped.
    GirisKarari k = karar(Kip::AnaPencere, {"--hedef", baglantidan_hedef(ilk)});
    k.konsoldan_ayril = true;
    return k;
  }
  return karar(Kip::Kullanim);
}

int kestrova_ana(const std::vector<std::string>& sozcukler) {
  konsola_baglan();
  std::optional<std::string> program_adi;
  // The name matters only for a start without words. If the path cannot be found, program_adi
  // stays empty and the main window opens.
  if (sozcukler.empty()) {
    if (auto yol = calisan_program_yolu()) program_adi = yol->filename().string();
  }
  // Printed before the decision is made, so it appears even when the command line turns out to be
  // invalid.
  if (const auto uyari = komut_satiri_sifresi_uyarisi(sozcukler)) fmt::print(stderr, "{}\n", *uyari);
  const GirisKarari k = giris_karari(sozcukler, program_adi);
  // Comes after the warning, which may still need the console, and before calistir, so a window
  // mode does not hold the console while it runs.
  if (k.konsoldan_ayril) konsoldan_ayril();
  const Bos sonuc = calistir(k);
  // Buffered output of the mode is pushed out first, so it precedes the error line when both
  // streams share a destination.
  std::fflush(stdout);
  if (!sonuc) {
    // Hatanın nedenleriyle birlikte: hangi dosya, hangi sistem hatası.
    fmt::print(stderr, "Hata: {}\n", sonuc.hata().zincir());
    return 1;
  }
  return 0;
}

}  // namespace kestrova
