// Testlerin, fuzz tohumlarının ve ölçümlerin ortak örnek kayıtları: her değişkenden en az bir
// dolu örnek.
#pragma once

#include <vector>

#include "cekirdek/tel/mesaj.hpp"

namespace kestrova::test {

// Düz metin pano içeriği.
inline PanoIcerigi pano_metni(std::string s) { return PanoIcerigi{PanoIcerigi::Metin{std::move(s)}}; }

// Bytes advance by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on. Different seeds differ in
// every byte, so swapped keys are noticeable.
inline Bayt32 ornek_anahtar(std::uint8_t tohum) {
  Bayt32 a;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(tohum + i * 7);
  return a;
}

// Optional fields appear both filled and empty, and several values sit at or beyond integer
// limits, so an encoder that narrows a field or loses the empty state is exposed. The contents are
// fixed, so every call returns the same list.
inline std::vector<OturumMesaji> ornek_oturum_mesajlari() {
  using M = OturumMesaji;
  std::vector<OturumMesaji> v;
  v.push_back(M::Merhaba{123456789, "MASA-PC", ornek_anahtar(1), "tr-q", true, false});
  v.push_back(M::HesapKaniti{"{\"bilet\":1}", "imza-metni", Baytlar(64, 0xAB)});
  v.push_back(M::HostKaniti{Baytlar(64, 0x11)});
  v.push_back(M::PakeMesajlari{{Baytlar(33, 0x53), Baytlar(33, 0x54)}});
  v.push_back(M::PakeOnaylari{{ornek_anahtar(2), ornek_anahtar(3)}});
  v.push_back(M::Yanit{false, "Şifre yanlış", false, false, false});
  v.push_back(M::Yanit{true, std::nullopt, true, true, false});
  v.push_back(M::AnahtarKareIste{});
  v.push_back(M::KareAlindi{300});
  // 70000 is above 65535 and does not fit in 16 bits.
  v.push_back(M::Ayrilmis{70000, 200});
  v.push_back(M::YetkiIste{});
  v.push_back(M::YetkiYaniti{false, "Bu sürüm yönetici yetkisi isteyemiyor"});
  v.push_back(M::Pano{PanoIcerigi::Metin{"pano metni ğüş"}});
  // The zero byte in the middle would cut the content short if it were handled as a C string.
  v.push_back(M::Pano{PanoIcerigi::Resim{Baytlar{0x89, 'P', 'N', 'G', 0, 1, 2}}});
  // 4000000000 is above 2147483647, the largest signed 32-bit value.
  v.push_back(DosyaTeklifi{1, 2, 3, 4000000000ull, "klasör/dosya.txt", 1234567, 1700000000, true,
                           false, "C:\\Users\\x"});
  // The opposite extreme of the offer above: the largest 64-bit number, an empty name, zeros and
  // no optional text.
  v.push_back(DosyaTeklifi{~0ull, 0, 0, 0, "", 0, 0, false, true, std::nullopt});
  v.push_back(M::DosyaKabul{5, 1 << 20});
  v.push_back(M::DosyaRed{6, "Bu tarafta dosya alma kapalı"});
  v.push_back(M::DosyaSonucu{7, false, "yazılamadı"});
  v.push_back(M::OturumuBitir{});
  // The second screen has a negative position, so signs must survive encoding.
  v.push_back(M::EkranListesi{{EkranBilgisi{"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true},
                               EkranBilgisi{"\\\\.\\DISPLAY2", -1280, -200, 1280, 1024, false}},
                              1});
  v.push_back(M::EkranSec{255});
  v.push_back(M::SasIste{});
  v.push_back(M::HizmetModu{true});
  // All eight bytes of this number differ, so a byte order mistake changes the value. The next
  // message repeats the same number.
  v.push_back(M::AktarimOzeti{0x1122334455667788ull, 12, 300000000});
  v.push_back(M::AktarimBitti{0x1122334455667788ull});
  v.push_back(M::KlasorIste{"C:\\"});
  v.push_back(M::KlasorListesi{"C:\\", {DizinGirdisi{"Windows", true, 0, 1600000000},
                                        DizinGirdisi{"a.txt", false, 12, 1}},
                               std::nullopt});
  // The failure form of the listing: no entries, but an error text, where the one above has
  // entries and no text.
  v.push_back(M::KlasorListesi{"D:\\", {}, "Bu bilgisayarda dosya aktarımı kapalı"});
  v.push_back(M::IndirIste{{"C:\\a.txt", "C:\\klasör"}});
  v.push_back(M::OnayBekleniyor{30});
  v.push_back(M::ImzaIste{"belge metni"});
  v.push_back(M::ImzaYaniti{Baytlar(64, 0x42), std::nullopt});
  v.push_back(M::ImzaYaniti{std::nullopt, "geçersiz istek"});
  v.push_back(M::UzakBagIste{"firma-1", "jeton-2", "Ayşe"});
  v.push_back(M::UzakBagYaniti{true, std::nullopt});
  v.push_back(M::GoruntuleyiciBoyutu{2560, 1440});
  // One more than 2 to the power 31, so it turns negative if read as a signed 32-bit number.
  v.push_back(M::GuncellemeUygulanamadi{2147483649u});
  return v;
}

inline std::vector<SinyalMesaji> ornek_sinyal_mesajlari() {
  using S = SinyalMesaji;
  std::vector<SinyalMesaji> v;
  v.push_back(S::Kayit{ornek_anahtar(9), Baytlar(64, 0x77), "MASA-PC", "0.1.0"});
  v.push_back(S::Kayitli{123456789, 7070});
  v.push_back(S::Gelen{~0ull});
  v.push_back(S::Bul{123456789});
  v.push_back(S::Bulundu{42, ornek_anahtar(4), "ev", 7070});
  v.push_back(S::Yok{"bulunamadı"});
  v.push_back(S::Hata{"reddedildi"});
  // Three numbers here match the three answers in the Durumlar message that follows.
  v.push_back(S::Durum{{123456789, 987654321, 100000000}});
  v.push_back(S::Durumlar{{true, false, true}});
  return v;
}

inline std::vector<GirdiOlayi> ornek_girdi_olaylari() {
  using G = GirdiOlayi;
  // Covers both ends of the 16-bit ranges, 0 and 65535 unsigned, -32768 and 32767 signed. U+1F600
  // lies outside the basic plane and needs a surrogate pair in UTF-16.
  return {G::FareKonum{65535, 0}, G::FareTus{0, true}, G::FareTus{2, false}, G::Teker{0, -120},
          G::Teker{-32768, 32767}, G::Tus{0x1C, true, true}, G::Karakter{U'\u015F'},
          G::Karakter{U'\U0001F600'}};
}

// blok_boyu changes only the length of kayipsiz; the tiles, the copy and the strips stay the same.
inline KaroGuncelleme ornek_karo_guncellemesi(std::size_t blok_boyu = 4096) {
  KaroGuncelleme g;
  g.genislik = 1920;
  g.yukseklik = 1080;
  // 64 + 1016 = 1080, so the rectangle ends exactly at the bottom edge.
  g.kopyalar = {Kopya{0, 64, 1920, 1016, 0, 0}};
  using K = KaroIcerigi;
  for (std::uint16_t r = 0; r < 17; ++r) {
    // Every third column from 0 to 27 gives 10 tiles a row, 170 over the 17 rows, with gaps
    // between neighbours.
    for (std::uint16_t c = 0; c < 30; c += 3) {
      K icerik;
      // Mixes the four content kinds: in row 0, columns 0, 3, 6 and 9 give 0, 3, 2 and 1, that is
      // Duz, Jpeg, Kayipsiz and Palet.
      switch ((r + c) % 4) {
        case 0: icerik = K::Duz{0x00FF0000u}; break;
        case 1: icerik = K::Palet{16, 4}; break;
        case 2: icerik = K::Kayipsiz{}; break;
        default: icerik = K::Jpeg{static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c)}; break;
      }
      g.karolar.push_back(Karo{c, r, icerik});
    }
  }
  g.kayipsiz.resize(blok_boyu);
  // A repeatable pattern instead of one constant byte: 7, 38, 69 and so on, wrapping at 256.
  for (std::size_t i = 0; i < blok_boyu; ++i) g.kayipsiz[i] = static_cast<std::uint8_t>(i * 31 + 7);
  g.seritler = {Baytlar(2000, 0xFF), Baytlar(10, 0xD8)};
  return g;
}

}  // namespace kestrova::test
