// İleti sözlüğü: oturum iletileri, sinyal iletileri, girdi, aktarım, pano, klasör ve ekran
// kayıtları ve karo güncellemesi, yazıcıları ve okuyucularıyla.
//
// Saf bir başlıktır (Asio yok); kodlama kuralları cekirdek/tel/ikili.hpp'dedir. Çerçeveler ve akışlar
// cekirdek/tel/cerceve.hpp'dedir.
//
// Birleşimler (OturumMesaji, SinyalMesaji, GirdiOlayi, PanoIcerigi, KaroIcerigi) std::variant
// tutan yapılardır: değişkenler `OturumMesaji::KareAlindi{5}` gibi yazılır, örtük olarak
// birleşime dönüşür; `m.etiket()` tel sıra numarasıdır, `OturumMesaji::etiketi<T>` bir türün
// numarası, `m.al<T>()` o türse gösterge, değilse nullptr; `std::visit(f, m.deger)`.
// (Değişken yapıları ad alanı düzeyinde, `oturum_mesajlari::` gibi ad alanlarında tanımlıdır;
// birleşimin içinden aynı adla erişilir.)
//
// Adlar: her etiketin ve alanın tek bir C++ adı vardır, kaydın tanımındaki ad. Projede başka
// adlarla da anılanlar: 20 `HizmetModu` (HizmetKipi), 22 `AktarimBitti` (AktarimIste),
// 32 `GuncellemeUygulanamadi` (KareKayip, GuncellemeAlindi); `Merhaba.klavye_duzeni` (klavye);
// `Yanit.denetim/dosya/pano` (tam_denetim/dosya_izni/pano_izni); `DosyaTeklifi.adet/
// saglayici_klasoru/toplu_teslim` (sayi/klasor/yoneticiden); `AktarimOzeti.adet` (sayi).
// Bir etiketin davranışını (ne zaman gönderildiğini, alanın ne sayıldığını) onu işleyen kod belirler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/ikili.hpp"

namespace kestrova {

// Bu programın duyurduğu protokol sürümü.
inline constexpr std::uint16_t PROTOKOL_SURUMU = 3;
// Bu boyuttan (200 MiB) büyük bir toplu aktarım önce AktarimOzeti ile duyurulur.
inline constexpr std::uint64_t AKTARIM_OZETI_ESIGI = 209715200;
// ImzaIste'nin `belge` metninin en büyük boyu (bayt).
inline constexpr std::size_t IMZA_BELGESI_SINIRI = 512;
// Akışla giden bir video parçasının yük sınırı (üstü: "kare çok büyük").
inline constexpr std::uint32_t KARE_YUKU_SINIRI = 8388608;

// =============================================================================================
// Girdi, aktarım, pano, klasör ve ekran kayıtları

namespace girdi_olaylari {
// Both coordinates are unsigned, 0 to 65535. The record carries no screen number and no unit, so
// sender and receiver have to agree on the scale elsewhere.
struct FareKonum {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  // The macro is given the fields by name, while the defaulted comparison below covers every
  // member by itself. A field added to a record must therefore be added to this list too, or two
  // records could compare unequal over something the codec was never told about. The same holds
  // for the other records here.
  KESTROVA_IKILI_ALANLAR(x, y)
  bool operator==(const FareKonum&) const = default;
};
struct FareTus {
  std::uint8_t tus = 0;  // 0 sol, 1 sağ, başka her değer orta
  bool basili = false;
  KESTROVA_IKILI_ALANLAR(tus, basili)
  bool operator==(const FareTus&) const = default;
};
// Both amounts are signed so that one record can express either direction on each axis, from
// -32768 to 32767.
struct Teker {
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  KESTROVA_IKILI_ALANLAR(dx, dy)
  bool operator==(const Teker&) const = default;
};
// Press and release are the same record with `basili` switched, so holding a key down takes one
// event and letting it go takes another. `genis` travels beside the scancode and is not folded
// into its bits.
struct Tus {
  std::uint16_t scancode = 0;
  bool genis = false;
  bool basili = false;
  KESTROVA_IKILI_ALANLAR(scancode, genis, basili)
  bool operator==(const Tus&) const = default;
};
struct Karakter {
  // A char32_t holds any Unicode code point in one unit, so a character beyond U+FFFF needs no
  // surrogate pair. The type itself does not limit the value to valid code points.
  char32_t karakter = 0;
  KESTROVA_IKILI_ALANLAR(karakter)
  bool operator==(const Karakter&) const = default;
};
}  // namespace girdi_olaylari

// Görüntüleyicinin bir girdi olayı.
struct GirdiOlayi {
  using FareKonum = girdi_olaylari::FareKonum;
  using FareTus = girdi_olaylari::FareTus;
  using Teker = girdi_olaylari::Teker;
  using Tus = girdi_olaylari::Tus;
  using Karakter = girdi_olaylari::Karakter;
  // The tag is the position in this list: FareKonum 0, FareTus 1, Teker 2, Tus 3, Karakter 4. Add
  // new kinds at the end, since an insertion in the middle renumbers everything after it for a
  // peer that still uses the old list.
  KESTROVA_IKILI_BIRLESIM(GirdiOlayi, FareKonum, FareTus, Teker, Tus, Karakter)
};

// Bir video parçasının başlığı (H.264 resmi ya da karo güncellemesi).
struct ParcaBasligi {
  // The flag shares the word with the counter, which leaves 31 bits for the number itself. Counter
  // value 5 is 0x00000005 on an H.264 picture and 0x80000005 on a tile update, so mask the top bit
  // off before comparing the counters of the two kinds.
  std::uint32_t sira = 0;       // karo güncellemelerinde bit 31 kurulu
  // Microseconds need the 64 bits: a 32-bit count would wrap after about 71 minutes.
  std::uint64_t zaman = 0;      // 1970'ten beri mikrosaniye
  std::uint16_t genislik = 0;
  std::uint16_t yukseklik = 0;
  bool anahtar_kare = false;
  KESTROVA_IKILI_ALANLAR(sira, zaman, genislik, yukseklik, anahtar_kare)
  bool operator==(const ParcaBasligi&) const = default;
};

// Her dosya verisi akışını açan başlık.
struct DosyaAkisBasligi {
  // `kimlik` and `konum` have the same types as the pair in DosyaKabul. The stream header repeats
  // them because data arrives on its own stream, apart from the control messages.
  std::uint64_t kimlik = 0;
  std::uint64_t konum = 0;
  KESTROVA_IKILI_ALANLAR(kimlik, konum)
  bool operator==(const DosyaAkisBasligi&) const = default;
};

namespace pano_icerikleri {
struct Metin {
  std::string metin;
  KESTROVA_IKILI_ALANLAR(metin)
  bool operator==(const Metin&) const = default;
};
struct Resim {
  // Raw bytes rather than a string, because a PNG contains zero bytes and is not text.
  Baytlar png;
  KESTROVA_IKILI_ALANLAR(png)
  bool operator==(const Resim&) const = default;
};
}  // namespace pano_icerikleri

// Pano içeriği: metin ya da PNG resmi.
struct PanoIcerigi {
  using Metin = pano_icerikleri::Metin;
  using Resim = pano_icerikleri::Resim;
  // Metin is tag 0 and Resim is tag 1. The hash made by pano_icerigi_ozeti does not use these
  // numbers but the letters 'm' and 'r', so a text and a picture with identical bytes still get
  // different identities.
  KESTROVA_IKILI_BIRLESIM(PanoIcerigi, Metin, Resim)
};

// Bir dosyanın teklifi (aynı adlı oturum iletisinin alanları).
struct DosyaTeklifi {
  // `kimlik` belongs to this one file, while `aktarim` is the number that AktarimOzeti and
  // AktarimBitti also carry. Answers about a single file (DosyaKabul, DosyaRed, DosyaSonucu) use
  // `kimlik`; mixing up the two would address the wrong thing, and the compiler cannot notice
  // because both are 64-bit integers.
  std::uint64_t kimlik = 0;
  std::uint64_t aktarim = 0;
  std::uint32_t adet = 0;
  std::uint64_t toplam = 0;
  std::string ad;
  std::uint64_t boyut = 0;
  std::uint64_t zaman = 0;
  bool saglayici_klasoru = false;
  bool toplu_teslim = false;
  // Being optional, it keeps "no target given" apart from an empty text.
  std::optional<std::string> hedef;
  KESTROVA_IKILI_ALANLAR(kimlik, aktarim, adet, toplam, ad, boyut, zaman, saglayici_klasoru,
                         toplu_teslim, hedef)
  bool operator==(const DosyaTeklifi&) const = default;
};

// Bir klasör listesinin bir girdisi.
struct DizinGirdisi {
  std::string ad;
  bool klasor = false;
  std::uint64_t boyut = 0;
  std::uint64_t zaman = 0;
  KESTROVA_IKILI_ALANLAR(ad, klasor, boyut, zaman)
  bool operator==(const DizinGirdisi&) const = default;
};

// Host'un bir ekranı.
struct EkranBilgisi {
  std::string ad;
  // The position is signed while the size is not: on a desktop with several screens, one to the
  // left of the origin has a negative x, for example -1920.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  bool birincil = false;
  KESTROVA_IKILI_ALANLAR(ad, x, y, genislik, yukseklik, birincil)
  bool operator==(const EkranBilgisi&) const = default;
};

// =============================================================================================
// Karo güncellemesi

inline constexpr std::uint32_t KARO_BOYU = 64;

// Describes a rectangle taken from one place and put in another. The size is stored once for both
// ends, so a copy can move pixels but never scale them. All values are 32 bits wide, like the
// picture size in KaroGuncelleme.
struct Kopya {
  std::uint32_t kaynak_x = 0;
  std::uint32_t kaynak_y = 0;
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::uint32_t hedef_x = 0;
  std::uint32_t hedef_y = 0;
  KESTROVA_IKILI_ALANLAR(kaynak_x, kaynak_y, genislik, yukseklik, hedef_x, hedef_y)
  bool operator==(const Kopya&) const = default;
};

namespace karo_icerikleri {
// The whole tile is this one colour, so no pixel bytes are needed elsewhere. Pure red is
// 0x00FF0000, and 0xFFFF0000 means the same because the top byte is ignored.
struct Duz {
  std::uint32_t renk = 0;  // 0x00RRGGBB (üst bayt yok sayılır)
  KESTROVA_IKILI_ALANLAR(renk)
  bool operator==(const Duz&) const = default;
};
// Holds only the two numbers that describe the palette. Neither colours nor pixels are stored
// here; the byte fields of an update are in KaroGuncelleme.
struct Palet {
  std::uint16_t renk_sayisi = 0;
  std::uint8_t bit = 0;
  KESTROVA_IKILI_ALANLAR(renk_sayisi, bit)
  bool operator==(const Palet&) const = default;
};
// Has no fields: the tag alone says how the tile is coded.
struct Kayipsiz {
  KESTROVA_IKILI_ALANLAR()
  bool operator==(const Kayipsiz&) const = default;
};
// Two numbers without image bytes; the JPEG data is kept in KaroGuncelleme::seritler, outside the
// tile.
struct Jpeg {
  std::uint16_t serit = 0;
  std::uint16_t hucre = 0;
  KESTROVA_IKILI_ALANLAR(serit, hucre)
  bool operator==(const Jpeg&) const = default;
};
}  // namespace karo_icerikleri

// Tags are Duz 0, Palet 1, Kayipsiz 2 and Jpeg 3, by position in the list. Reordering the list
// changes the meaning of tiles already understood by the other side.
struct KaroIcerigi {
  using Duz = karo_icerikleri::Duz;
  using Palet = karo_icerikleri::Palet;
  using Kayipsiz = karo_icerikleri::Kayipsiz;
  using Jpeg = karo_icerikleri::Jpeg;
  KESTROVA_IKILI_BIRLESIM(KaroIcerigi, Duz, Palet, Kayipsiz, Jpeg)
};

// The place is given in tiles of KARO_BOYU pixels, not in pixels. Sixteen bits tell 65536 columns
// apart, enough for a width of 4194304 pixels, although the width field of the update could hold
// more.
struct Karo {
  std::uint16_t sutun = 0;
  std::uint16_t satir = 0;
  KaroIcerigi icerik;
  KESTROVA_IKILI_ALANLAR(sutun, satir, icerik)
  bool operator==(const Karo&) const = default;
};

// Separates the description of an update from its bulk data: the two lists say what happens where,
// and the bytes lie together in `kayipsiz` and `seritler`. One shared frame lets zstd find repeats
// across tiles, but it also means that a tile's bytes cannot be unpacked on their own.
struct KaroGuncelleme {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  std::vector<Kopya> kopyalar;
  std::vector<Karo> karolar;
  Baytlar kayipsiz;              // tek bir zstd çerçevesi
  std::vector<Baytlar> seritler;  // JPEG şeritleri
  KESTROVA_IKILI_ALANLAR(genislik, yukseklik, kopyalar, karolar, kayipsiz, seritler)
  bool operator==(const KaroGuncelleme&) const = default;
};

// =============================================================================================
// Sinyal iletileri

namespace sinyal_mesajlari {
struct Kayit {
  // The braces value-initialise the key, so a default-made record has defined contents and can be
  // compared.
  Bayt32 acik{};
  Baytlar imza;
  std::string ad;
  std::string surum;
  KESTROVA_IKILI_ALANLAR(acik, imza, ad, surum)
  bool operator==(const Kayit&) const = default;
};
struct Kayitli {
  std::uint32_t numara = 0;
  std::uint16_t aktarici = 0;
  KESTROVA_IKILI_ALANLAR(numara, aktarici)
  bool operator==(const Kayitli&) const = default;
};
struct Gelen {
  // The same 64-bit type as Bulundu::belirtec; keep both widths equal if either changes.
  std::uint64_t belirtec = 0;
  KESTROVA_IKILI_ALANLAR(belirtec)
  bool operator==(const Gelen&) const = default;
};
struct Bul {
  std::uint32_t numara = 0;
  KESTROVA_IKILI_ALANLAR(numara)
  bool operator==(const Bul&) const = default;
};
// Answers more than Kayitli does: besides the `aktarici` number it brings a token, a key and a
// name.
struct Bulundu {
  std::uint64_t belirtec = 0;
  Bayt32 acik{};
  std::string ad;
  std::uint16_t aktarici = 0;
  KESTROVA_IKILI_ALANLAR(belirtec, acik, ad, aktarici)
  bool operator==(const Bulundu&) const = default;
};
// Has the same shape as Hata. Only the tag tells them apart, 5 here and 6 there, so a receiver
// must branch on the kind and not on the text.
struct Yok {
  std::string metin;
  KESTROVA_IKILI_ALANLAR(metin)
  bool operator==(const Yok&) const = default;
};
struct Hata {
  std::string metin;
  KESTROVA_IKILI_ALANLAR(metin)
  bool operator==(const Hata&) const = default;
};
struct Durum {
  std::vector<std::uint32_t> numaralar;
  KESTROVA_IKILI_ALANLAR(numaralar)
  bool operator==(const Durum&) const = default;
};
// The flags come without the numbers they belong to, so a list from Durum can be matched to them
// by position only: the third flag goes with the third number. Check that both lengths agree
// before pairing. std::vector<bool> packs its elements and returns proxies, so `auto&` does not
// bind to an element in a loop.
struct Durumlar {
  std::vector<bool> bayraklar;
  KESTROVA_IKILI_ALANLAR(bayraklar)
  bool operator==(const Durumlar&) const = default;
};
}  // namespace sinyal_mesajlari

struct SinyalMesaji {
  using Kayit = sinyal_mesajlari::Kayit;
  using Kayitli = sinyal_mesajlari::Kayitli;
  using Gelen = sinyal_mesajlari::Gelen;
  using Bul = sinyal_mesajlari::Bul;
  using Bulundu = sinyal_mesajlari::Bulundu;
  using Yok = sinyal_mesajlari::Yok;
  using Hata = sinyal_mesajlari::Hata;
  using Durum = sinyal_mesajlari::Durum;
  using Durumlar = sinyal_mesajlari::Durumlar;
  // Positions here are the tags, from Kayit 0 to Durumlar 8. No static_assert guards this list,
  // unlike the one for OturumMesaji, so a changed order compiles without complaint.
  KESTROVA_IKILI_BIRLESIM(SinyalMesaji, Kayit, Kayitli, Gelen, Bul, Bulundu, Yok, Hata, Durum,
                          Durumlar)
};

// =============================================================================================
// Oturum iletileri

namespace oturum_mesajlari {
// Defines a message whose tag is its entire content. With no members, the defaulted comparison
// makes any two values of such a type equal. The macro is undefined at the end of the namespace so
// that it does not leak into files including this header.
#define KESTROVA_ALANSIZ_ILETI(Ad)           \
  struct Ad {                                \
    KESTROVA_IKILI_ALANLAR()                 \
    bool operator==(const Ad&) const = default; \
  };

// The first message of a session. It has no version field: surum_ekle appends the version behind
// the encoded message, and surum_eki_oku takes it from the rest of the frame. A peer that sends
// nothing there counts as version 1, so adding the version as a field would change the layout that
// such peers use.
struct Merhaba {
  std::uint32_t numara = 0;
  std::string ad;
  Bayt32 acik{};
  std::string klavye_duzeni;
  bool yonetici = false;
  bool hesap = false;
  KESTROVA_IKILI_ALANLAR(numara, ad, acik, klavye_duzeni, yonetici, hesap)
  bool operator==(const Merhaba&) const = default;
};
// The ticket and its signature are text here, whereas `imza` is raw bytes. Do not treat the two
// signatures as the same encoding.
struct HesapKaniti {
  std::string bilet;
  std::string bilet_imzasi;
  Baytlar imza;
  KESTROVA_IKILI_ALANLAR(bilet, bilet_imzasi, imza)
  bool operator==(const HesapKaniti&) const = default;
};
struct HostKaniti {
  Baytlar imza;
  KESTROVA_IKILI_ALANLAR(imza)
  bool operator==(const HostKaniti&) const = default;
};
// A list, so several messages travel together in one session message. PakeOnaylari is a list as
// well, but of fixed 32-byte values, and neither type ties its length to the other's.
struct PakeMesajlari {
  std::vector<Baytlar> mesajlar;
  KESTROVA_IKILI_ALANLAR(mesajlar)
  bool operator==(const PakeMesajlari&) const = default;
};
struct PakeOnaylari {
  std::vector<Bayt32> ozetler;
  KESTROVA_IKILI_ALANLAR(ozetler)
  bool operator==(const PakeOnaylari&) const = default;
};
// Every flag starts as false, so an answer built without filling it in refuses the session and
// grants no permission. `neden` is independent of `kabul`; its presence does not itself mean
// refusal.
struct Yanit {
  bool kabul = false;
  std::optional<std::string> neden;
  bool denetim = false;
  bool dosya = false;
  bool pano = false;
  KESTROVA_IKILI_ALANLAR(kabul, neden, denetim, dosya, pano)
  bool operator==(const Yanit&) const = default;
};
KESTROVA_ALANSIZ_ILETI(AnahtarKareIste)
struct KareAlindi {
  // As wide as ParcaBasligi::sira, so a number with bit 31 set also fits unchanged.
  std::uint32_t sira = 0;
  KESTROVA_IKILI_ALANLAR(sira)
  bool operator==(const KareAlindi&) const = default;
};
// Keeps tag 8 occupied. Removing it would move YetkiIste from 9 to 8 and shift every later message
// by one.
struct Ayrilmis {
  std::uint32_t sayi = 0;
  std::uint8_t kod = 0;
  KESTROVA_IKILI_ALANLAR(sayi, kod)
  bool operator==(const Ayrilmis&) const = default;
};
KESTROVA_ALANSIZ_ILETI(YetkiIste)
struct YetkiYaniti {
  // Success and error text are separate fields and the type does not force them to agree. Read the
  // outcome from this flag, not from whether `hata` is present. DosyaSonucu and UzakBagYaniti have
  // the same form.
  bool basarili = false;
  std::optional<std::string> hata;
  KESTROVA_IKILI_ALANLAR(basarili, hata)
  bool operator==(const YetkiYaniti&) const = default;
};
struct Pano {
  // A union inside a union: tag 11 picks this message, and the content has its own tag to choose
  // text or picture.
  PanoIcerigi icerik;
  KESTROVA_IKILI_ALANLAR(icerik)
  bool operator==(const Pano&) const = default;
};
// Accepting a file also names a position, which allows a start other than 0, for example when part
// of it is already there.
struct DosyaKabul {
  std::uint64_t kimlik = 0;
  std::uint64_t konum = 0;
  KESTROVA_IKILI_ALANLAR(kimlik, konum)
  bool operator==(const DosyaKabul&) const = default;
};
struct DosyaRed {
  std::uint64_t kimlik = 0;
  std::string neden;
  KESTROVA_IKILI_ALANLAR(kimlik, neden)
  bool operator==(const DosyaRed&) const = default;
};
struct DosyaSonucu {
  std::uint64_t kimlik = 0;
  bool basarili = false;
  std::optional<std::string> hata;
  KESTROVA_IKILI_ALANLAR(kimlik, basarili, hata)
  bool operator==(const DosyaSonucu&) const = default;
};
KESTROVA_ALANSIZ_ILETI(OturumuBitir)
struct EkranListesi {
  // May be empty, and `secili` is then still a number. Compare it with the size of this list
  // before using it to reach an element.
  std::vector<EkranBilgisi> ekranlar;
  std::uint8_t secili = 0;
  KESTROVA_IKILI_ALANLAR(ekranlar, secili)
  bool operator==(const EkranListesi&) const = default;
};
struct EkranSec {
  std::uint8_t ekran = 0;
  KESTROVA_IKILI_ALANLAR(ekran)
  bool operator==(const EkranSec&) const = default;
};
KESTROVA_ALANSIZ_ILETI(SasIste)
struct HizmetModu {
  bool hizmet = false;
  KESTROVA_IKILI_ALANLAR(hizmet)
  bool operator==(const HizmetModu&) const = default;
};
// Sums up a bulk transfer before its files. A total of exactly 209715200 bytes does not yet need
// it, since the threshold speaks of larger transfers only. The receiver can then ask for the
// transfer by sending AktarimBitti with the same `aktarim`.
struct AktarimOzeti {
  std::uint64_t aktarim = 0;
  std::uint32_t adet = 0;
  std::uint64_t toplam = 0;
  KESTROVA_IKILI_ALANLAR(aktarim, adet, toplam)
  bool operator==(const AktarimOzeti&) const = default;
};
// Etiket 22. Dosya aktarımı kodu bunu "bu kimlikle duyurulan aktarımı gönder" isteği olarak
// işler; ad, kaydın tanımındaki addır.
struct AktarimBitti {
  std::uint64_t aktarim = 0;
  KESTROVA_IKILI_ALANLAR(aktarim)
  bool operator==(const AktarimBitti&) const = default;
};
struct KlasorIste {
  std::string yol;
  KESTROVA_IKILI_ALANLAR(yol)
  bool operator==(const KlasorIste&) const = default;
};
// Repeats the path, so an answer can be matched to its KlasorIste even when several are under way.
// A separate `hata` keeps a folder that could not be listed apart from one that is simply empty.
struct KlasorListesi {
  std::string yol;
  std::vector<DizinGirdisi> girdiler;
  std::optional<std::string> hata;
  KESTROVA_IKILI_ALANLAR(yol, girdiler, hata)
  bool operator==(const KlasorListesi&) const = default;
};
struct IndirIste {
  std::vector<std::string> yollar;
  KESTROVA_IKILI_ALANLAR(yollar)
  bool operator==(const IndirIste&) const = default;
};
struct OnayBekleniyor {
  std::uint32_t sure = 0;  // saniye
  KESTROVA_IKILI_ALANLAR(sure)
  bool operator==(const OnayBekleniyor&) const = default;
};
struct ImzaIste {
  // The length limit is the separate constant IMZA_BELGESI_SINIRI, counted in bytes. A std::string
  // does not enforce it, and letters outside ASCII take more than one byte in UTF-8.
  std::string belge;
  KESTROVA_IKILI_ALANLAR(belge)
  bool operator==(const ImzaIste&) const = default;
};
// Has no success flag, unlike YetkiYaniti: the presence of `imza` or `hata` carries the outcome.
// The type also permits both or neither, so test `imza` before dereferencing it.
struct ImzaYaniti {
  std::optional<Baytlar> imza;
  std::optional<std::string> hata;
  KESTROVA_IKILI_ALANLAR(imza, hata)
  bool operator==(const ImzaYaniti&) const = default;
};
struct UzakBagIste {
  std::string firma_id;
  std::string jeton;
  std::string sahip;
  KESTROVA_IKILI_ALANLAR(firma_id, jeton, sahip)
  bool operator==(const UzakBagIste&) const = default;
};
struct UzakBagYaniti {
  bool basarili = false;
  std::optional<std::string> hata;
  KESTROVA_IKILI_ALANLAR(basarili, hata)
  bool operator==(const UzakBagYaniti&) const = default;
};
struct GoruntuleyiciBoyutu {
  std::uint32_t genislik = 0;
  std::uint32_t yukseklik = 0;
  KESTROVA_IKILI_ALANLAR(genislik, yukseklik)
  bool operator==(const GoruntuleyiciBoyutu&) const = default;
};
struct GuncellemeUygulanamadi {
  std::uint32_t sira = 0;
  KESTROVA_IKILI_ALANLAR(sira)
  bool operator==(const GuncellemeUygulanamadi&) const = default;
};
#undef KESTROVA_ALANSIZ_ILETI
}  // namespace oturum_mesajlari

// Görüntüleyici ile host arasındaki denetim akışının tek ileti türü. Etiket = sıra (0..32).
struct OturumMesaji {
  using Merhaba = oturum_mesajlari::Merhaba;                                // 0
  using HesapKaniti = oturum_mesajlari::HesapKaniti;                        // 1
  using HostKaniti = oturum_mesajlari::HostKaniti;                          // 2
  using PakeMesajlari = oturum_mesajlari::PakeMesajlari;                    // 3
  using PakeOnaylari = oturum_mesajlari::PakeOnaylari;                      // 4
  using Yanit = oturum_mesajlari::Yanit;                                    // 5
  using AnahtarKareIste = oturum_mesajlari::AnahtarKareIste;                // 6
  using KareAlindi = oturum_mesajlari::KareAlindi;                          // 7
  using Ayrilmis = oturum_mesajlari::Ayrilmis;                              // 8
  using YetkiIste = oturum_mesajlari::YetkiIste;                            // 9
  using YetkiYaniti = oturum_mesajlari::YetkiYaniti;                        // 10
  using Pano = oturum_mesajlari::Pano;                                      // 11
  using DosyaTeklifi = ::kestrova::DosyaTeklifi;                            // 12
  using DosyaKabul = oturum_mesajlari::DosyaKabul;                          // 13
  using DosyaRed = oturum_mesajlari::DosyaRed;                              // 14
  using DosyaSonucu = oturum_mesajlari::DosyaSonucu;                        // 15
  using OturumuBitir = oturum_mesajlari::OturumuBitir;                      // 16
  using EkranListesi = oturum_mesajlari::EkranListesi;                      // 17
  using EkranSec = oturum_mesajlari::EkranSec;                              // 18
  using SasIste = oturum_mesajlari::SasIste;                                // 19
  using HizmetModu = oturum_mesajlari::HizmetModu;                          // 20
  using AktarimOzeti = oturum_mesajlari::AktarimOzeti;                      // 21
  using AktarimBitti = oturum_mesajlari::AktarimBitti;                      // 22
  using KlasorIste = oturum_mesajlari::KlasorIste;                          // 23
  using KlasorListesi = oturum_mesajlari::KlasorListesi;                    // 24
  using IndirIste = oturum_mesajlari::IndirIste;                            // 25
  using OnayBekleniyor = oturum_mesajlari::OnayBekleniyor;                  // 26
  using ImzaIste = oturum_mesajlari::ImzaIste;                              // 27
  using ImzaYaniti = oturum_mesajlari::ImzaYaniti;                          // 28
  using UzakBagIste = oturum_mesajlari::UzakBagIste;                        // 29
  using UzakBagYaniti = oturum_mesajlari::UzakBagYaniti;                    // 30
  using GoruntuleyiciBoyutu = oturum_mesajlari::GoruntuleyiciBoyutu;        // 31
  using GuncellemeUygulanamadi = oturum_mesajlari::GuncellemeUygulanamadi;  // 32
  // This list alone sets the tags; the numbers beside the aliases above are notes to be kept in
  // step by hand. Append new messages at the end and leave retired ones in place, as Ayrilmis
  // does.
  KESTROVA_IKILI_BIRLESIM(OturumMesaji, Merhaba, HesapKaniti, HostKaniti, PakeMesajlari,
                          PakeOnaylari, Yanit, AnahtarKareIste, KareAlindi, Ayrilmis, YetkiIste,
                          YetkiYaniti, Pano, DosyaTeklifi, DosyaKabul, DosyaRed, DosyaSonucu,
                          OturumuBitir, EkranListesi, EkranSec, SasIste, HizmetModu, AktarimOzeti,
                          AktarimBitti, KlasorIste, KlasorListesi, IndirIste, OnayBekleniyor,
                          ImzaIste, ImzaYaniti, UzakBagIste, UzakBagYaniti, GoruntuleyiciBoyutu,
                          GuncellemeUygulanamadi)
};
// Together the three checks catch an insertion or removal: the count changes, and OturumuBitir or
// the last message moves. A swap of two neighbours such as Merhaba and HesapKaniti passes all
// three, so they do not replace care with the order. Appending a message requires raising the
// count.
static_assert(std::variant_size_v<OturumMesaji::Degisken> == 33);
static_assert(OturumMesaji::etiketi<OturumMesaji::GuncellemeUygulanamadi> == 32);
static_assert(OturumMesaji::etiketi<OturumMesaji::OturumuBitir> == 16);

// =============================================================================================
// Yazıcılar ve okuyucular. Her yazıcı tamponun sonuna ekler ve başarısız olamaz; her okuyucu
// okuyucunun konumundan okur, ilk IkiliHata'yı verir ve yarım kayıt vermez.

// Bu türlerin kendi (derlenmiş) yazıcıları; genel ikili_kodla / ikili_coz bunları kullanır.
void ikili_yaz(Baytlar& b, const OturumMesaji& m);
bool ikili_oku(IkiliOkuyucu& o, OturumMesaji& m);
void ikili_yaz(Baytlar& b, const SinyalMesaji& m);
bool ikili_oku(IkiliOkuyucu& o, SinyalMesaji& m);
void ikili_yaz(Baytlar& b, const GirdiOlayi& m);
bool ikili_oku(IkiliOkuyucu& o, GirdiOlayi& m);
void ikili_yaz(Baytlar& b, const KaroGuncelleme& m);
bool ikili_oku(IkiliOkuyucu& o, KaroGuncelleme& m);
namespace ikili_ic {
// The specialisations must be visible before anything asks for the value for these types,
// otherwise the program is ill-formed. That is why they stand in this header, right after the
// declarations they refer to. A type with its own writer and reader needs a line here as well.
template <>
inline constexpr bool ozel_kodlayici<OturumMesaji> = true;
template <>
inline constexpr bool ozel_kodlayici<SinyalMesaji> = true;
template <>
inline constexpr bool ozel_kodlayici<GirdiOlayi> = true;
template <>
inline constexpr bool ozel_kodlayici<KaroGuncelleme> = true;
}  // namespace ikili_ic

// Oturum iletileri
void oturum_mesaji_kodla(const OturumMesaji& m, Baytlar& b);
// Reads one message and leaves what follows to the caller. This matters for the first frame, where
// the version comes after Merhaba.
IkiliSonuc<OturumMesaji> oturum_mesaji_coz(IkiliOkuyucu& o);
// Kodlanmış ilk iletinin (Merhaba) arkasına sürümü 16 bitlik varint olarak ekler.
void surum_ekle(Baytlar& kodlanmis_ilk_ileti, std::uint16_t surum = PROTOKOL_SURUMU);
// İlk çerçevenin iletiden sonraki kalanı -> sürüm; yoksa ya da okunmuyorsa 1.
std::uint16_t surum_eki_oku(std::span<const std::uint8_t> kalan);
// İmzalanan bağ metni: etiket::UZAK_BAG ‖ belge ‖ ":" ‖ açık anahtarın 64 küçük onaltılık hanesi.
std::string uzak_bag_imza_metni(std::string_view belge, const Bayt32& host_acik);
// Host'un el sıkışmadan sonra gelen iletilerden işlediği etiketler (diğerleri yok sayılır).
bool host_isler(std::uint32_t etiket);

// Sinyal iletileri
void sinyal_mesaji_kodla(const SinyalMesaji& m, Baytlar& b);
// The result carries either the message or the error, so check it before taking the value.
IkiliSonuc<SinyalMesaji> sinyal_mesaji_coz(IkiliOkuyucu& o);
// Hata ayıklama metni: `Kayitli { numara: 123456789, aktarici: 7070 }`, `Hata("abc")`.
std::string sinyal_mesaji_goster(const SinyalMesaji& m);

// Girdi, aktarım, pano, klasör ve ekran kayıtları
void girdi_olayi_kodla(const GirdiOlayi& m, Baytlar& b);
IkiliSonuc<GirdiOlayi> girdi_olayi_coz(IkiliOkuyucu& o);
void parca_basligi_kodla(const ParcaBasligi& m, Baytlar& b);
IkiliSonuc<ParcaBasligi> parca_basligi_coz(IkiliOkuyucu& o);
void akis_basligi_kodla(const DosyaAkisBasligi& m, Baytlar& b);
IkiliSonuc<DosyaAkisBasligi> akis_basligi_coz(IkiliOkuyucu& o);
void pano_icerigi_kodla(const PanoIcerigi& m, Baytlar& b);
IkiliSonuc<PanoIcerigi> pano_icerigi_coz(IkiliOkuyucu& o);
void dosya_teklifi_kodla(const DosyaTeklifi& m, Baytlar& b);
IkiliSonuc<DosyaTeklifi> dosya_teklifi_coz(IkiliOkuyucu& o);
void dizin_girdisi_kodla(const DizinGirdisi& m, Baytlar& b);
IkiliSonuc<DizinGirdisi> dizin_girdisi_coz(IkiliOkuyucu& o);
void ekran_bilgisi_kodla(const EkranBilgisi& m, Baytlar& b);
IkiliSonuc<EkranBilgisi> ekran_bilgisi_oku(IkiliOkuyucu& o);
// Reads a whole sequence of DizinGirdisi, while dizin_girdisi_coz reads a single one;
// ekran_dizisi_oku and ekran_bilgisi_oku are related in the same way.
IkiliSonuc<std::vector<DizinGirdisi>> dosya_girdisi_dizisi_oku(IkiliOkuyucu& o);
IkiliSonuc<std::vector<EkranBilgisi>> ekran_dizisi_oku(IkiliOkuyucu& o);
// Pano içeriğinin kimliği: SHA-256('m' ‖ metnin baytları) ya da SHA-256('r' ‖ PNG baytları).
Bayt32 pano_icerigi_ozeti(const PanoIcerigi& m);

// Karo güncellemesi
void karo_guncellemesi_kodla(const KaroGuncelleme& m, Baytlar& b);
IkiliSonuc<KaroGuncelleme> karo_guncellemesi_coz(IkiliOkuyucu& o);
void kopya_yaz(const Kopya& m, Baytlar& b);
// Handles one element of `kopyalar`, as karo_ogesi_oku does for `karolar`; the complete update
// goes through karo_guncellemesi_coz.
IkiliSonuc<Kopya> kopya_ogesi_oku(IkiliOkuyucu& o);
void karo_yaz(const Karo& m, Baytlar& b);
IkiliSonuc<Karo> karo_ogesi_oku(IkiliOkuyucu& o);
// Izgaranın sütun ve satır sayısı: ceil(genislik / 64), ceil(yukseklik / 64).
inline constexpr std::uint32_t karo_sutun_sayisi(std::uint32_t genislik) {
  // Divides first and adds one for a remainder. Width 1920 gives 30 with nothing left, so 30
  // columns; 1930 gives 30 with 10 left, so 31. The shorter (genislik + 63) / 64 would wrap around
  // for widths near the 32-bit limit. Width 0 gives 0 columns.
  return genislik / KARO_BOYU + (genislik % KARO_BOYU != 0 ? 1 : 0);
}
inline constexpr std::uint32_t karo_satir_sayisi(std::uint32_t yukseklik) {
  // Height 1080 gives 16 with 56 left, so 17 rows, and the last row covers only 56 pixels. Code
  // walking the tiles must clip there.
  return yukseklik / KARO_BOYU + (yukseklik % KARO_BOYU != 0 ? 1 : 0);
}

}  // namespace kestrova
