// UDP buluşma ve delik açma paketleri, UDP adres metinleri, sinyal sunucusu adresinin çözümü.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cekirdek/baglanti/sinyal.hpp"

namespace kestrova {
namespace {

using B = std::vector<std::uint8_t>;

// Copies a packet into a vector, so packets of whatever container type and length compare against
// one byte list.
template <class P>
B baytlar(const P& p) {
  return B(p.begin(), p.end());
}

// The eight bytes all differ, so a wrong byte order or a shifted field shows in the comparisons.
constexpr std::uint64_t BELIRTEC = 0x0102030405060708ull;

TEST(BulusmaPaketi, KatilmaBaytlari) {
  // Join packet, 13 bytes: the mark KSRL, one role letter, H when the flag is true and V when
  // false, then the token with its highest byte first.
  EXPECT_EQ(baytlar(aktarici_paketi_yap(BELIRTEC, true)),
            (B{'K', 'S', 'R', 'L', 'H', 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(baytlar(aktarici_paketi_yap(BELIRTEC, false)),
            (B{'K', 'S', 'R', 'L', 'V', 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(baytlar(aktarici_paketi_yap(0xFFFFFFFFFFFFFFFFull, false)),
            (B{'K', 'S', 'R', 'L', 0x56, 255, 255, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(aktarici_paketi_coz(aktarici_paketi_yap(BELIRTEC, true)), (Katilma{BELIRTEC, true}));
  EXPECT_EQ(aktarici_paketi_coz(aktarici_paketi_yap(7, false)), (Katilma{7, false}));
}

TEST(BulusmaPaketi, KatilmaCozBozuk) {
  const B iyi = baytlar(aktarici_paketi_yap(BELIRTEC, true));
  B kisa(iyi.begin(), iyi.end() - 1);
  B uzun = iyi;
  uzun.push_back(0);
  B rol = iyi;
  // The role letter is case sensitive, so h is refused; the next change turns the mark into KSRK,
  // which belongs to the acknowledgement.
  rol[4] = 'h';
  B im = iyi;
  im[3] = 'K';
  for (const B& b : {B{}, kisa, uzun, rol, im}) EXPECT_FALSE(aktarici_paketi_coz(b));
}

TEST(BulusmaPaketi, OnayBaytlariVeDenetimi) {
  // Acknowledgement, 12 bytes: KSRK and the token, with no role. Token 0 is a value like the
  // others and still takes its eight bytes.
  EXPECT_EQ(baytlar(bulusma_paketi_yap(BELIRTEC)), (B{'K', 'S', 'R', 'K', 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(baytlar(bulusma_paketi_yap(0)), (B{'K', 'S', 'R', 'K', 0, 0, 0, 0, 0, 0, 0, 0}));
  const B iyi = baytlar(bulusma_paketi_yap(BELIRTEC));
  EXPECT_TRUE(bulusma_onayi_mi(iyi, BELIRTEC));
  EXPECT_FALSE(bulusma_onayi_mi(iyi, BELIRTEC + 1));          // başka belirteç
  B uzun = iyi;
  uzun.push_back(0);
  EXPECT_FALSE(bulusma_onayi_mi(uzun, BELIRTEC));
  EXPECT_FALSE(bulusma_onayi_mi(B(iyi.begin(), iyi.end() - 1), BELIRTEC));
  EXPECT_FALSE(bulusma_onayi_mi(baytlar(aktarici_paketi_yap(BELIRTEC, true)), BELIRTEC));
  EXPECT_FALSE(bulusma_onayi_mi(B{}, BELIRTEC));
}

TEST(BulusmaPaketi, DelikBaytlari) {
  struct Durum {
    DelikTuru tur;
    std::uint8_t bayt;
  };
  for (const auto& d : {Durum{DelikTuru::Yokla, 0x3F}, Durum{DelikTuru::Yanit, 0x21},
                        Durum{DelikTuru::Dogrudan, 0x3D}, Durum{DelikTuru::Vazgec, 0x7E}}) {
    // Hole punching packets are 13 bytes as well: KSDP, the token, then the kind at index 12. The
    // check returns the kind when mark, length and token match.
    const auto p = delik_paketi_yap(BELIRTEC, d.tur);
    EXPECT_EQ(baytlar(p), (B{'K', 'S', 'D', 'P', 1, 2, 3, 4, 5, 6, 7, 8, d.bayt}));
    EXPECT_EQ(delik_paketi_denetle(p, BELIRTEC), d.tur);
    EXPECT_FALSE(delik_paketi_denetle(p, BELIRTEC ^ 1));
  }
}

TEST(BulusmaPaketi, DelikDenetimiReddeder) {
  const B iyi = baytlar(delik_paketi_yap(BELIRTEC, DelikTuru::Yokla));
  auto degistir = [&](std::size_t i, std::uint8_t v) {
    B b = iyi;
    b[i] = v;
    return b;
  };
  B uzun = iyi;
  // The extra byte equals 0x3F, a valid kind, so the exact length has to refuse the packet, not
  // the kind at the end.
  uzun.push_back('?');
  const B durumlar[] = {
      B{},
      B(iyi.begin(), iyi.end() - 1),
      uzun,
      degistir(0, 'k'),
      degistir(3, 'L'),
      degistir(11, 9),        // başka belirteç
      degistir(12, 'x'),      // bilinmeyen tür
      degistir(12, 0),
      baytlar(aktarici_paketi_yap(BELIRTEC, true)),  // 13 bayt ama katılma paketi
  };
  for (const B& b : durumlar) EXPECT_FALSE(delik_paketi_denetle(b, BELIRTEC));
}

TEST(BulusmaPaketi, KarsiAdresIpv4) {
  // Layout: KSKA, token, family 4 at index 12, four address bytes, then the port with its high
  // byte first: 0x1B9E = 27 × 256 + 158 = 7070. That makes 4 + 8 + 1 + 4 + 2 = 19 bytes.
  const B p{'K', 'S', 'K', 'A', 1, 2, 3, 4, 5, 6, 7, 8, 4, 203, 0, 113, 7, 0x1B, 0x9E};
  const auto a = karsi_adres_coz(p, BELIRTEC);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, UdpAdresi::ipv4({203, 0, 113, 7}, 7070));
  EXPECT_EQ(a->metin(), "203.0.113.7:7070");
  EXPECT_EQ(karsi_adres_paketi_yap(BELIRTEC, *a), p);
  EXPECT_FALSE(karsi_adres_coz(p, BELIRTEC + 1));
}

TEST(BulusmaPaketi, KarsiAdresIpv6) {
  B p{'K', 'S', 'K', 'A', 1, 2, 3, 4, 5, 6, 7, 8, 6};
  const std::array<std::uint8_t, 16> ip{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  p.insert(p.end(), ip.begin(), ip.end());
  p.push_back(0xFF);
  p.push_back(0xFE);
  // With a 16 byte address the sum is 4 + 8 + 1 + 16 + 2 = 31; the port bytes FF FE give 65534.
  ASSERT_EQ(p.size(), KARSI_ADRES6_BOYU);
  const auto a = karsi_adres_coz(p, BELIRTEC);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, UdpAdresi::ipv6(ip, 65534));
  // The packet carries neither flow nor scope, so both come out as 0.
  EXPECT_EQ(a->akis, 0u);
  EXPECT_EQ(a->kapsam, 0u);
  EXPECT_EQ(a->metin(), "[2001:db8::1]:65534");
  EXPECT_EQ(karsi_adres_paketi_yap(BELIRTEC, *a), p);
}

TEST(BulusmaPaketi, KarsiAdresReddeder) {
  const B v4 = karsi_adres_paketi_yap(BELIRTEC, UdpAdresi::ipv4({10, 0, 0, 1}, 5000));
  const B v6 = karsi_adres_paketi_yap(BELIRTEC, UdpAdresi::ipv6({0xfe, 0x80}, 5000));
  // Both packets have to decode before they are altered; otherwise the refusals below could come
  // from a bad starting packet.
  ASSERT_TRUE(karsi_adres_coz(v4, BELIRTEC));
  ASSERT_TRUE(karsi_adres_coz(v6, BELIRTEC));
  auto degistir = [](B b, std::size_t i, std::uint8_t v) {
    b[i] = v;
    return b;
  };
  // Aile 4, 31 bayt; aile 6, 19 bayt: boy aileye tam uymalı.
  const B aile4_uzun = degistir(v6, 12, 4);
  const B aile6_kisa = degistir(v4, 12, 6);
  B v4_fazla = v4;
  v4_fazla.push_back(0);
  const B durumlar[] = {
      B{},
      B(v4.begin(), v4.begin() + 14),   // 14 bayt ve altı hep yok sayılır
      B(v4.begin(), v4.begin() + 13),
      B(v4.begin(), v4.end() - 1),
      v4_fazla,
      aile4_uzun,
      aile6_kisa,
      degistir(v4, 12, 5),
      degistir(v4, 12, 0),
      degistir(v4, 0, 'X'),
      degistir(v4, 3, 'K'),
      degistir(v6, 4, 0xFF),            // başka belirteç
  };
  for (const B& b : durumlar) EXPECT_FALSE(karsi_adres_coz(b, BELIRTEC));
}

TEST(UdpAdresi, MetinCozGecerli) {
  struct Durum {
    const char* metin;
    UdpAdresi beklenen;
    const char* geri;
  };
  // Output is normalised: port 080 becomes 80, hex turns to lower case, and :: replaces a run of
  // zero groups. In 2001:db8:0:0:1:0:0:1 two runs are equally long and the first is shortened. An
  // embedded IPv4 tail is written as hex: 192.0 is c000 and 2.1 is 0201, printed as 201. That
  // address stays IPv6. The number after % goes to the scope.
  const Durum durumlar[] = {
      {"127.0.0.1:7070", UdpAdresi::ipv4({127, 0, 0, 1}, 7070), "127.0.0.1:7070"},
      {"0.0.0.0:0", UdpAdresi::ipv4({0, 0, 0, 0}, 0), "0.0.0.0:0"},
      {"255.255.255.255:65535", UdpAdresi::ipv4({255, 255, 255, 255}, 65535), "255.255.255.255:65535"},
      {"10.1.2.3:080", UdpAdresi::ipv4({10, 1, 2, 3}, 80), "10.1.2.3:80"},
      {"[::1]:7070", UdpAdresi::ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7070), "[::1]:7070"},
      {"[::]:0", UdpAdresi::ipv6({}, 0), "[::]:0"},
      {"[2001:DB8:0:0:1:0:0:1]:9", UdpAdresi::ipv6({0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 9),
       "[2001:db8::1:0:0:1]:9"},
      {"[1:2:3:4:5:6:7:8]:1", UdpAdresi::ipv6({0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 1),
       "[1:2:3:4:5:6:7:8]:1"},
      {"[1::]:1", UdpAdresi::ipv6({0, 1}, 1), "[1::]:1"},
      {"[::ffff:192.0.2.1]:5", UdpAdresi::ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, 5),
       "[::ffff:c000:201]:5"},
      {"[fe80::1%3]:5", UdpAdresi::ipv6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 5, 0, 3),
       "[fe80::1%3]:5"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    const auto a = udp_adresi_coz(d.metin);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, d.beklenen);
    EXPECT_EQ(a->metin(), d.geri);
    EXPECT_EQ(udp_adresi_coz(a->metin()), a);
  }
}

TEST(UdpAdresi, MetinCozBozuk) {
  const char* durumlar[] = {
      "", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:+1", "127.0.0.1:-1", "127.0.0.1: 1",
      "127.0.0.1:1 ", "256.0.0.1:1", "1.2.3:1", "1.2.3.4.5:1", "01.2.3.4:1", "1..3.4:1", "1.2.3.4 :1",
      "localhost:7070", "sinyal.example:7070", "::1", "::1:7070", "[::1]", "[::1]:", "[::1]7070",
      "[::1:7070", "[:::1]:1", "[1::2::3]:1", "[1:2:3:4:5:6:7:8:9]:1", "[1:2:3:4:5:6:7]:1",
      "[1:2:3:4:5:6:7:8::]:1", "[12345::]:1", "[g::]:1", "[1:]:1", "[:1]:1", "[::1%]:1", "[::1%x]:1",
      "[1.2.3.4]:1", "[::1.2.3]:1", "[1.2.3.4::]:1",
  };
  for (const char* m : durumlar) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(udp_adresi_coz(m));
  }
}

TEST(SunucuAdresi, IpSiralamasi) {
  const auto v6a = UdpAdresi::ipv6({0x20, 1}, 1);
  const auto v6b = UdpAdresi::ipv6({0x20, 2}, 1);
  const auto v4a = UdpAdresi::ipv4({1, 1, 1, 1}, 1);
  const auto v4b = UdpAdresi::ipv4({2, 2, 2, 2}, 1);
  std::vector<UdpAdresi> v{v6a, v4a, v6b, v4b};
  // The sort has to be stable: IPv4 moves ahead, while the order inside each family stays as
  // given.
  ipv4_once_sirala(v);
  EXPECT_EQ(v, (std::vector<UdpAdresi>{v4a, v4b, v6a, v6b}));
}

struct SahteCozucu {
  std::vector<std::string> sorulanlar;
  Sonuc<std::vector<UdpAdresi>> yanit = std::vector<UdpAdresi>{};
  AdCozucu islev() {
    // The function holds this, so the object must outlive it, and a yanit replaced later is used
    // at the next call. The query is copied to a string because the view may not last beyond the
    // call.
    return [this](std::string_view m) {
      sorulanlar.emplace_back(m);
      return yanit;
    };
  }
};

TEST(SunucuAdresi, SoketAdresiCozucusuz) {
  SahteCozucu c;
  auto a = sunucu_adresi_coz("192.0.2.5:9000", c.islev());
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, UdpAdresi::ipv4({192, 0, 2, 5}, 9000));
  auto b = sunucu_adresi_coz("[2001:db8::7]:7071", c.islev());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->metin(), "[2001:db8::7]:7071");
  EXPECT_TRUE(c.sorulanlar.empty());
}

TEST(SunucuAdresi, AramaMetni) {
  // Port 7070 is added to texts with no colon, the empty one included; a text with a colon passes
  // unchanged, which is why bare IPv6 gets no port.
  EXPECT_EQ(sunucu_arama_metni("192.0.2.5"), "192.0.2.5:7070");
  EXPECT_EQ(sunucu_arama_metni("sinyal.example"), "sinyal.example:7070");
  EXPECT_EQ(sunucu_arama_metni("sinyal.example:1234"), "sinyal.example:1234");
  EXPECT_EQ(sunucu_arama_metni(""), ":7070");
  // Köşeli ayraçsız IPv6 olduğu gibi çözücüye gider (orada başarısız olur).
  EXPECT_EQ(sunucu_arama_metni("2001:db8::1"), "2001:db8::1");
}

TEST(SunucuAdresi, PortsuzIpv4Aranir) {
  SahteCozucu c;
  c.yanit = std::vector<UdpAdresi>{UdpAdresi::ipv4({192, 0, 2, 5}, 7070)};
  auto a = sunucu_adresi_coz("192.0.2.5", c.islev());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->metin(), "192.0.2.5:7070");
  // A bare IPv4 lacks a port, so it takes the resolver route, and the default port is already in
  // the query.
  EXPECT_EQ(c.sorulanlar, (std::vector<std::string>{"192.0.2.5:7070"}));
}

TEST(SunucuAdresi, IlkIpv4Secilir) {
  SahteCozucu c;
  const auto v6 = UdpAdresi::ipv6({0x20, 1, 0xd, 0xb8}, 7070);
  const auto v4a = UdpAdresi::ipv4({198, 51, 100, 1}, 7070);
  const auto v4b = UdpAdresi::ipv4({198, 51, 100, 2}, 7070);
  // The IPv6 address comes first in the answer, yet v4a is chosen: the first IPv4 wins, and the
  // resolver's order decides between v4a and v4b.
  c.yanit = std::vector<UdpAdresi>{v6, v4a, v4b};
  auto a = sunucu_adresi_coz("sinyal.example", c.islev());
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, v4a);
  EXPECT_EQ(c.sorulanlar, (std::vector<std::string>{"sinyal.example:7070"}));

  // Yalnız IPv6 veren ad: ilki.
  const auto v6b = UdpAdresi::ipv6({0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 7070);
  c.yanit = std::vector<UdpAdresi>{v6, v6b};
  auto b = sunucu_adresi_coz("v6.example:7070", c.islev());
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, v6);
  EXPECT_EQ(c.sorulanlar.back(), "v6.example:7070");
}

TEST(SunucuAdresi, CozucuHatalari) {
  SahteCozucu c;
  c.yanit = basarisiz(Hata("ad bulunamadı"));
  auto a = sunucu_adresi_coz("yok.example", c.islev());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.hata().mesaj, "ad bulunamadı");

  // An empty list is not an error of the resolver, so sunucu_adresi_coz makes its own, naming the
  // text it searched for: bos.example appears with :7070 although the caller gave no port.
  c.yanit = std::vector<UdpAdresi>{};
  auto b = sunucu_adresi_coz("bos.example", c.islev());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.hata().mesaj, "bos.example:7070 çözülemedi");
  auto d = sunucu_adresi_coz("bos.example:99", c.islev());
  ASSERT_FALSE(d);
  EXPECT_EQ(d.hata().mesaj, "bos.example:99 çözülemedi");
}

// Yalnız sayısal adresler: ağa soru gitmez.
TEST(SunucuAdresi, SistemCozucusu) {
  const auto cozucu = sistem_ad_cozucu();
  auto a = cozucu("127.0.0.1:7070");
  ASSERT_TRUE(a) << a.hata().zincir();
  ASSERT_EQ(a->size(), 1u);
  EXPECT_EQ(a->front(), UdpAdresi::ipv4({127, 0, 0, 1}, 7070));

  auto b = sunucu_adresi_coz("127.0.0.1", cozucu);
  ASSERT_TRUE(b) << b.hata().zincir();
  EXPECT_EQ(b->metin(), "127.0.0.1:7070");

  auto c = cozucu("::1:9");  // son iki noktadan bölünür: ad "::1", port 9
  ASSERT_TRUE(c) << c.hata().zincir();
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ(c->front().metin(), "[::1]:9");

  for (const char* kotu : {"127.0.0.1:70000", "127.0.0.1:x", "127.0.0.1:"}) {
    SCOPED_TRACE(kotu);
    auto d = cozucu(kotu);
    ASSERT_FALSE(d);
    // A bad port, 70000 being above 65535, gives the same error form with the full query in it.
    EXPECT_EQ(d.hata().mesaj, fmt::format("{} çözülemedi", kotu));
  }
}

}  // namespace
}  // namespace kestrova
