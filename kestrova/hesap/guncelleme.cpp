/*
 * Finds, downloads and installs program updates and, on the publisher's side, creates the signing
 * key and signs the release document. On the client, surum_denetle yields a Surum whose signature
 * has held, guncellemeyi_indir streams the program into the temporary folder and compares size and
 * digest, and guncellemeyi_kur checks the file again before running it elevated or swapping it
 * with the running program. Size and digest travel along in IndirilenGuncelleme, so the second
 * check uses the same values as the first. What a swap or a broken download leaves behind is
 * removed by guncelleme_artiklarini_sil.
 */
#include "kestrova/hesap/guncelleme.hpp"

#include <array>
#include <thread>

#include <fmt/core.h>
#include <gnutls/crypto.h>
#include <sodium.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/hesap/api_istemcisi.hpp"
#include "kestrova/hesap/guncelleme_platform.hpp"
#include "kestrova/hesap/sunucu_guveni.hpp"
#include "kestrova/hesap/yapi.hpp"
#include "kestrova/hizmet/surec.hpp"
#include "kestrova/hizmet/yetki.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/koruma.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

constexpr std::size_t PARCA = 64 * 1024;

// Divides by 1024 * 1024, so 1572864 bytes show as 1.5 in the messages.
double megabayt(std::uint64_t bayt) { return static_cast<double>(bayt) / 1048576.0; }

// Akışlı SHA-256 (GnuTLS: işlemcinin SHA komutlarını kullanır).
class Sha256 {
 public:
  Sha256() {
    // A failed start is kept as a null handle; callers must ask hazir() before ekle or bitir.
    if (gnutls_hash_init(&h_, GNUTLS_DIG_SHA256) < 0) h_ = nullptr;
  }
  ~Sha256() {
    if (h_) gnutls_hash_deinit(h_, nullptr);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  bool hazir() const { return h_ != nullptr; }
  void ekle(std::span<const std::uint8_t> v) { gnutls_hash(h_, v.data(), v.size()); }
  std::string bitir() {
    Bayt32 ozet{};
    // Deinit writes the digest and frees the handle in one step. The handle is then set to null so
    // that the destructor does not free it again; after bitir the object takes no more data.
    gnutls_hash_deinit(h_, ozet.data());
    h_ = nullptr;
    return onaltilik_yaz(ozet);
  }

 private:
  gnutls_hash_hd_t h_ = nullptr;
};

std::size_t karakter_sayisi(std::string_view s) { return utf8_coz(s).size(); }

struct IndirmeHatasi {
  std::string ileti;
  // True for failures that another attempt may cure, such as a broken transfer; false for local
  // file errors and a wrong digest.
  bool yeniden_denenir = false;
};

// Akan gövdeyi dosyaya yazar ve özetini tutar; en çok `sinir` bayt alır. Ağdan gelen küçük
// parçalar 64 KiB'lık bloklarda birleştirilir: her blok bir kez özetlenir ve tek yazımla diske gider.
class IndirmeAlicisi final : public GovdeAlici {
 public:
  IndirmeAlicisi(std::filesystem::path yol, std::uint64_t sinir, std::atomic<std::uint64_t>& ilerleme)
      : yol_(std::move(yol)), sinir_(sinir), ilerleme_(ilerleme) {
    blok_.reserve(PARCA);
  }

  bool basla(long) override {
    // Set before the first step that can fail, so tek_deneme can tell "not called" from "called
    // and failed" and does not start twice.
    basladi = true;
    // The temporary folder comes first because the update folder lies inside it.
    if (Bos k = ozel_klasor_hazirla(gecici_klasor()); !k) return durdur(k.hata().mesaj);
    if (Bos k = ozel_klasor_hazirla(guncelleme_klasoru()); !k) return durdur(k.hata().mesaj);
    auto d = platform::indirme_dosyasi_yarat(yol_);
    if (!d) return durdur(d.hata().mesaj);
    dosya = std::move(*d);
    if (!ozet.hazir()) return durdur("SHA-256 hesaplanamıyor");
    return true;
  }

  bool parca(std::span<const std::uint8_t> veri) override {
    // Cuts the piece to what the limit still allows. alinan_ therefore never exceeds sinir_, and
    // the subtraction cannot wrap around.
    veri = veri.first(static_cast<std::size_t>(std::min<std::uint64_t>(veri.size(), sinir_ - alinan_)));
    alinan_ += veri.size();
    while (!veri.empty()) {
      // Takes only what fits into the open block, so blok_ stays within its reserved 64 KiB. With
      // 60000 bytes waiting and 10000 arriving, 5536 fill the block, it is flushed, and 4464 start
      // the next one.
      const std::size_t n = std::min(veri.size(), PARCA - blok_.size());
      blok_.insert(blok_.end(), veri.begin(), veri.begin() + static_cast<std::ptrdiff_t>(n));
      veri = veri.subspan(n);
      if (blok_.size() == PARCA && !bosalt()) return false;
    }
    // Sınıra varıldı: gövdenin gerisi okunmaz.
    return alinan_ < sinir_;
  }

  // Bekleyen bloğu özetler ve yazar.
  bool bosalt() {
    // An empty block counts as success, which lets tek_deneme call this at the end whether or not
    // bytes remain.
    if (blok_.empty()) return true;
    ozet.ekle(blok_);
    if (Bos y = dosya->yaz(blok_); !y) return durdur(y.hata().mesaj);
    // Counted after the write has succeeded, so the progress shows bytes written and not bytes
    // received.
    toplam += blok_.size();
    ilerleme_.store(toplam);
    blok_.clear();
    return true;
  }

  bool basladi = false;
  std::optional<platform::GuncellemeDosyasi> dosya;
  Sha256 ozet;
  std::uint64_t toplam = 0;         // alınıp yazılan
  std::optional<std::string> hata;  // klasör, dosya ya da yazma hatası

 private:
  bool durdur(std::string metin) {
    hata = std::move(metin);
    return false;
  }
  std::filesystem::path yol_;
  std::uint64_t sinir_;
  // Bytes accepted from the network, including those still waiting in blok_. After 100000 bytes it
  // holds 100000, while toplam holds 65536 until the last flush.
  std::uint64_t alinan_ = 0;
  std::vector<std::uint8_t> blok_;
  std::atomic<std::uint64_t>& ilerleme_;
};

Sonuc<IndirilenGuncelleme, IndirmeHatasi> tek_deneme(const Surum& surum, std::atomic<std::uint64_t>& ilerleme,
                                                    const IndirmeAyari& ayar) {
  // The name depends on the build number alone: build 42 gives "Kestrova 42.exe". Two attempts at
  // one build thus share a path.
  const std::filesystem::path yol = guncelleme_klasoru() / fmt::format("Kestrova {}.{}", surum.yapi, "exe");
  IstemciAyari ia;
  // A large file on a slow line may take long, so there is no limit on the whole transfer; the
  // connect and read limits still apply.
  ia.toplam_sure.reset();
  ia.baglanma_suresi = ayar.baglanma;
  ia.okuma_suresi = ayar.okuma;
  ia.parca_boyu = PARCA;
  ia.govde_siniri = PARCA;  // yalnız hata durumunun gövdesi belleğe alınır
  ApiIstemcisi istemci(ia);
  // One byte more than announced is accepted, so that an oversized body shows up: for 1000
  // announced bytes toplam reaches 1001 and fails the size check below. At the largest value the
  // addition would wrap to 0, hence the exception.
  const std::uint64_t sinir = surum.boyut == UINT64_MAX ? surum.boyut : surum.boyut + 1;
  IndirmeAlicisi alici(yol, sinir, ilerleme);
  ApiYaniti y = istemci.gonder(Istek{"GET", api_adresi() + "/kestrova/indir", {}, std::nullopt}, alici);
  if (!y.basarili()) return basarisiz(IndirmeHatasi{sunucu_hata_metni(y), true});
  // A successful answer whose body never reached the receiver has not opened the file yet.
  // Starting it here gives the code below a valid alici.dosya and lets the size check reject the
  // empty file.
  if (!alici.basladi) (void)alici.basla(y.durum);
  // The last block is usually not full and is still in memory; without this flush both size and
  // digest would miss the end of the file.
  if (!alici.hata) (void)alici.bosalt();
  if (alici.hata) {
    // Yazma hatasında dosya klasörle birlikte bir sonraki açılışta silinir.
    return basarisiz(IndirmeHatasi{*alici.hata, false});
  }
  std::error_code hk;
  // A stop requested by the receiver itself, as at the size limit, is not a broken transfer and is
  // left to the size check.
  if (y.govde_hatasi && !y.durduruldu) {
    // The file is released before its path is removed.
    alici.dosya.reset();
    std::filesystem::remove(yol, hk);
    return basarisiz(IndirmeHatasi{fmt::format("İndirme yarıda kesildi ({:.1f} / {:.1f} MB): {}", megabayt(alici.toplam),
                                               megabayt(surum.boyut), *y.govde_hatasi),
                                   true});
  }
  // İndirilen dosya diske indirilmez: kurulumdan önce yeniden doğrulanır, yarım kalanı bir
  // sonraki açılış siler.
  if (Bos k = alici.dosya->kapat(false); !k) return basarisiz(IndirmeHatasi{k.hata().mesaj, false});
  if (alici.toplam != surum.boyut) {
    std::filesystem::remove(yol, hk);
    return basarisiz(IndirmeHatasi{fmt::format("İndirme eksik kaldı ({:.1f} / {:.1f} MB); kurulmadı",
                                               megabayt(alici.toplam), megabayt(surum.boyut)),
                                   true});
  }
  // Reached only when the size matches. A wrong digest is not marked as retryable, since fetching
  // the same release again would be expected to give the same bytes.
  if (alici.ozet.bitir() != surum.sha256) {
    std::filesystem::remove(yol, hk);
    return basarisiz(IndirmeHatasi{std::string(OZET_TUTMUYOR), false});
  }
  return IndirilenGuncelleme{yol, surum.boyut, surum.sha256};
}

// Dosyanın boyunu ve özetini, kurulacak tutamağın üzerinden yeniden denetler.
Sonuc<platform::GuncellemeDosyasi> yeniden_dogrula(const IndirilenGuncelleme& g) {
  std::uint64_t boy = 0;
  auto d = platform::indirilen_dosyayi_ac(g.dosya, boy);
  if (!d) return d;
  if (boy != g.boyut) return Hata(std::string(OZET_TUTMUYOR));
  Sha256 ozet;
  if (!ozet.hazir()) return Hata("SHA-256 hesaplanamıyor");
  std::vector<std::uint8_t> tampon(PARCA);
  for (std::uint64_t konum = 0; konum < boy;) {
    auto n = d->oku(konum, tampon);
    if (!n) return std::move(n).hata();
    // The file ended before its stated size. The loop stops, and the digest of the shorter content
    // then fails the comparison.
    if (*n == 0) break;
    ozet.ekle(std::span<const std::uint8_t>(tampon.data(), *n));
    konum += *n;
  }
  if (ozet.bitir() != g.sha256) return Hata(std::string(OZET_TUTMUYOR));
  return d;
}

// Doğrulanmış tutamağın içeriğini yeni program dosyasına kopyalar.
Bos kopyala(platform::GuncellemeDosyasi& kaynak, const std::filesystem::path& hedef, std::uint64_t boy) {
  auto h = platform::program_dosyasi_yarat(hedef);
  if (!h) return std::move(h).hata();
  std::vector<std::uint8_t> tampon(PARCA);
  for (std::uint64_t konum = 0; konum < boy;) {
    auto n = kaynak.oku(konum, tampon);
    if (!n) return std::move(n).hata();
    // No digest follows the copy, so an early end must be an error here; otherwise a shortened
    // program would count as installed.
    if (*n == 0) return Hata("dosya kopyalanırken kısaldı");
    if (Bos y = h->yaz(std::span<const std::uint8_t>(tampon.data(), *n)); !y) return y;
    konum += *n;
  }
  // The result of closing is the result of the copy: a failure at this point also makes
  // guncellemeyi_kur restore the old program.
  return h->kapat();
}

}  // namespace

std::uint64_t yapi_numarasi() { return YAPI_NUMARASI; }

std::string surum_metni() { return fmt::format("{} ({})", SURUM_METNI, YAPI_NUMARASI); }

std::string utc_tarih_metni(std::uint64_t saniye) {
  // Günlerden takvime (400 yıllık dönemler, 0000-03-01'den sayılır).
  const std::int64_t z = static_cast<std::int64_t>(saniye / 86400) + 719468;
  // Second 0 gives z = 719468, which is period 4 and day 135080 within it.
  const std::int64_t donem = z / 146097;
  const std::int64_t doe = z - donem * 146097;
  // Takes the leap days out before dividing by 365; day 135080 falls in year 369 of the period.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, which puts the leap day at the end of the year. Day 306 of year
  // 369 gives mp = 10, and so day 1 of month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t gun = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t ay = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so they get one more: 369
  // + 1600 + 1 = 1970, and second 0 prints as 01.01.1970.
  const std::int64_t yil = yoe + donem * 400 + (ay <= 2 ? 1 : 0);
  return fmt::format("{:02}.{:02}.{}", gun, ay, yil);
}

Sonuc<Surum> surum_denetle() {
  ApiIstemcisi istemci = api_istemcisi();
  const ApiYaniti y = istemci.gonder(Istek{"GET", api_adresi() + "/kestrova/surum", {}, std::nullopt});
  if (!y.basarili()) return Hata(sunucu_hata_metni(y));
  auto zarf = yanit_json_oku(y);
  if (!zarf) return std::move(zarf).hata();
  const std::string belge = json_metin_uyesi(*zarf, "belge");
  const std::string imza = json_metin_uyesi(*zarf, "imza");
  const auto anahtar = ed25519_anahtari_coz(sunucu_guvenini_oku().guncelleme_anahtari);
  if (!anahtar) return Hata(std::string(GUNCELLEME_ANAHTARI_YOK));
  const auto imza_baytlari = base64_oku(unicode_bosluk_kirp(imza));
  // The length must be checked first, because the verify call takes a bare pointer and reads
  // crypto_sign_BYTES from it.
  if (!imza_baytlari || imza_baytlari->size() != crypto_sign_BYTES) return Hata(std::string(IMZA_GECERSIZ));
  // Katı Ed25519: kanonik olmayan skaler, küçük dereceli R ya da anahtar reddedilir.
  if (crypto_sign_verify_detached(imza_baytlari->data(), reinterpret_cast<const std::uint8_t*>(belge.data()),
                                  belge.size(), anahtar->data()) != 0)
    return Hata(std::string(IMZA_GECERSIZ));
  // İmza tuttu: ancak şimdi belge okunur.
  auto surum = surum_json_oku(belge);
  // A signed document can still be unusable: the digest must have 64 characters and the size must
  // not be 0. Both cases share the message for a bad signature.
  if (!surum || karakter_sayisi(surum->sha256) != 64 || surum->boyut == 0) return Hata(std::string(IMZA_GECERSIZ));
  return std::move(*surum);
}

Sonuc<std::optional<Surum>> guncelleme_var_mi() {
  auto s = surum_denetle();
  if (!s) return std::move(s).hata();
  // Strictly greater: the running build or an older one gives an empty optional, which callers can
  // tell apart from a failed check.
  if (s->yapi > yapi_numarasi()) return std::optional<Surum>(std::move(*s));
  return std::optional<Surum>();
}

Sonuc<IndirilenGuncelleme> guncellemeyi_indir(const Surum& surum, std::atomic<std::uint64_t>& ilerleme,
                                             const IndirmeAyari& ayar) {
  // Dosya adı yalnız yapı numarasına bağlı: aynı anda tek indirme.
  if (Bos k = ozel_klasor_hazirla(gecici_klasor()); !k) return std::move(k).hata();
  // The lock lives as long as this local variable, so it covers all attempts and the waits between
  // them.
  auto kilit = DosyaKilidi::dene(gecici_klasor() / "Kestrova-guncelleme.kilit");
  if (!kilit) return Hata("Başka bir güncelleme indirmesi sürüyor");
  std::string son_ileti;
  for (int deneme = 1; deneme <= ayar.deneme; ++deneme) {
    if (deneme > 1) std::this_thread::sleep_for(ayar.ara);
    auto taze = surum_denetle();
    // The release may have changed since the caller asked. With build 10 running and 12 requested,
    // a fresh 13 replaces it, while a fresh 11 or a failed check leaves 12 in place.
    const Surum kullanilan =
        (taze && taze->yapi > yapi_numarasi() && taze->yapi >= surum.yapi) ? std::move(*taze) : surum;
    ilerleme.store(0);
    auto sonuc = tek_deneme(kullanilan, ilerleme, ayar);
    if (sonuc) return std::move(*sonuc);
    son_ileti = std::move(sonuc.hata().ileti);
    if (deneme == ayar.deneme) break;
    if (!sonuc.hata().yeniden_denenir) {
      // Yalnız yeni bir sürüm yayımlandıysa yeniden denenir.
      auto yeniden = surum_denetle();
      // A failure that is not retryable gets another round only if the published release now
      // differs from the one just tried, as when it was replaced during the download.
      if (!yeniden || *yeniden == kullanilan) break;
    }
  }
  // Carries the message of the last attempt. If ayar.deneme is 0 or less, the loop does not run
  // and the text is empty.
  return Hata(std::move(son_ileti));
}

// guncellemeyi_kur reaches the service check, the program path, the elevated run and the restart
// through these functions, so a caller can pass others in their place.
KurulumOrtami kurulum_ortami() {
  return KurulumOrtami{
      [] { return hizmet_kurulu_mu(); },
      [] { return calisan_program_yolu(); },
      [](const std::filesystem::path& p, const std::vector<std::string>& a) { return yonetici_olarak_bekle(p, a); },
      [](const std::optional<std::filesystem::path>& p) { yeniden_baslat(p); },
  };
}

Bos guncellemeyi_kur(const IndirilenGuncelleme& indirilen, const KurulumOrtami& ortam) {
  // Time may have passed since the download, so the file is checked again before anything on the
  // system changes.
  auto dosya = yeniden_dogrula(indirilen);
  if (!dosya) return std::move(dosya).hata();
  if (ortam.hizmet_kurulu()) {
    // The downloaded file itself is run as the installer, so it needs the execute permission.
    if (Bos k = dosya->kip_koy(0700); !k) return k;
    // Yeni programın `hizmet kur`u hizmeti durdurur, kurulu program dosyasının üstüne kendini
    // kopyalar ve kimliği bu veri klasöründen devralır.
    auto kod = ortam.yonetici_olarak(indirilen.dosya, {"hizmet", "kur", "--veri", veri_klasoru().string()});
    if (!kod) return std::move(kod).hata();
    // A non-zero exit code ends here, before the restart, so the running program carries on.
    if (*kod != 0) return Hata(fmt::format("Güncelleme kurulamadı (kod {})", *kod));
    // Kurulu program dosyası artık yenisidir.
    ortam.yeniden_baslat(std::nullopt);
    return {};
  }
  auto program = ortam.program();
  if (!program) return std::move(program).hata();
  const std::filesystem::path eski = eski_program_yolu(*program);
  std::error_code hk;
  // Clears the copy left by an earlier update. A failure here is not looked at; the rename that
  // follows sets hk anew.
  std::filesystem::remove(eski, hk);
  // Çalışan dosya silinmez ve üstüne yazılmaz: aynı klasörde başka bir ada taşınır.
  std::filesystem::rename(*program, eski, hk);
  if (hk) return Hata(fmt::format("Güncelleme kurulamadı: {}", hk.message()));
  // If the copy fails, the partial file is removed first and the old program then gets its name
  // back, so the next start finds it at the usual path.
  if (Bos k = kopyala(*dosya, *program, indirilen.boyut); !k) {
    std::filesystem::remove(*program, hk);
    std::filesystem::rename(eski, *program, hk);
    return Hata(fmt::format("Güncelleme kurulamadı: {}", k.hata().mesaj));
  }
  (void)dosya->kapat(false);
  std::filesystem::remove(indirilen.dosya, hk);
  // Yeni dosya eskisinin yolundadır; çalışan sürecin /proc/self/exe'si ise artık ".eski"yi gösterir.
  ortam.yeniden_baslat(*program);
  return {};
}

std::filesystem::path guncelleme_klasoru() { return gecici_klasor() / "Kestrova-guncelleme"; }

std::filesystem::path eski_program_yolu(const std::filesystem::path& program) {
  // Replaces an extension or adds one: "Kestrova.exe" becomes "Kestrova.eski", and "kestrova"
  // becomes "kestrova.eski". The folder stays the same, which keeps the move a plain rename.
  return std::filesystem::path(program).replace_extension("eski");
}

void guncelleme_artiklarini_sil() {
  std::error_code hk;
  // Removes the previous program that guncellemeyi_kur moved aside. After a first installation
  // there is none, and remove does not treat a missing file as an error.
  if (auto program = calisan_program_yolu()) std::filesystem::remove(eski_program_yolu(*program), hk);
  // Yalnız bu hesabın geçici klasöründeyse (bağlantı değil, sahibi bu hesap) silinir.
  if (ozel_klasor_hazirla(gecici_klasor())) std::filesystem::remove_all(guncelleme_klasoru(), hk);
}

// Runs the given program with "surum" and reads its output as a build number. 0 stands for
// "unknown": no start, no exit code, empty output or anything but digits.
std::uint64_t yapi_numarasi_sor(const std::filesystem::path& program) {
  SurecSecenekleri s;
  s.program = program;
  s.argumanlar = {"surum"};
  s.hata_ciktisi_atilsin = true;
  auto r = calistir_ve_topla(s, std::chrono::seconds(30), 4096);
  if (!r || !r->kod) return 0;
  const std::string cikti = utf8_onar(r->cikti);
  std::string_view m = unicode_bosluk_kirp(cikti);
  // One leading plus sign is accepted: "+123" gives 123, while "+" alone is left empty and gives
  // 0.
  if (m.starts_with('+')) m.remove_prefix(1);
  if (m.empty()) return 0;
  std::uint64_t d = 0;
  for (char c : m) {
    if (c < '0' || c > '9') return 0;
    // Overflow gives 0 instead of a wrapped number: 18446744073709551616 is one above the largest
    // value and fails at its last digit.
    if (__builtin_mul_overflow(d, 10, &d) || __builtin_add_overflow(d, static_cast<std::uint64_t>(c - '0'), &d)) return 0;
  }
  return d;
}

namespace {

// Yapımcının imza anahtarı bellekte: nesne yok olurken silinir.
struct ImzaAnahtari {
  std::array<std::uint8_t, 32> tohum{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> acik{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> gizli{};
  ImzaAnahtari() = default;
  // Copying is ruled out so that the seed and the secret key exist in one object and are wiped
  // with it.
  ImzaAnahtari(const ImzaAnahtari&) = delete;
  ImzaAnahtari& operator=(const ImzaAnahtari&) = delete;
  ~ImzaAnahtari() {
    sodium_memzero(tohum.data(), tohum.size());
    sodium_memzero(gizli.data(), gizli.size());
  }
};

// İmza anahtarı dosyası: tam 32 bayt.
Bos anahtar_oku(const std::filesystem::path& yol, ImzaAnahtari& anahtar) {
  if (sodium_init() < 0) return Hata("kriptografi kitaplığı başlatılamadı");
  // The limit lies above 32 so that a slightly longer file is still read and gets the message
  // about its length. For a larger one the read fails, and the size query below picks the same
  // message.
  auto b = dosya_oku(yol, 64);
  if (!b) {
    std::error_code hk;
    if (std::filesystem::is_regular_file(yol, hk) && std::filesystem::file_size(yol, hk) > 32)
      return Hata(std::string(ANAHTAR_BOYU_HATASI));
    return std::move(b).hata();
  }
  const bool uygun = b->size() == anahtar.tohum.size();
  if (uygun) std::copy(b->begin(), b->end(), anahtar.tohum.begin());
  // Wiped before the length is judged, so the read buffer is cleared on both paths.
  sodium_memzero(b->data(), b->size());
  if (!uygun) return Hata(std::string(ANAHTAR_BOYU_HATASI));
  // The file holds only the seed; the public and the secret key are derived from it on each read.
  crypto_sign_seed_keypair(anahtar.acik.data(), anahtar.gizli.data(), anahtar.tohum.data());
  return {};
}

}  // namespace

Sonuc<std::string> guncelleme_anahtari_hazirla(const std::filesystem::path& anahtar_yolu) {
  if (sodium_init() < 0) return Hata("kriptografi kitaplığı başlatılamadı");
  std::error_code hk;
  (void)std::filesystem::symlink_status(anahtar_yolu, hk);
  // symlink_status does not follow links, so a link with a missing target counts as present and no
  // key is created through it.
  if (hk == std::errc::no_such_file_or_directory) {
    // Yalnız yoksa yaratılır; başka her hata bir metindir, var olan anahtarın üstüne yazılmaz.
    if (anahtar_yolu.has_parent_path()) {
      std::filesystem::create_directories(anahtar_yolu.parent_path(), hk);
      if (hk) return Hata(fmt::format("{}: {}", anahtar_yolu.parent_path().string(), hk.message()));
    }
    // This object ends with the block, so the fresh seed is wiped before the file is read back.
    ImzaAnahtari yeni;
    randombytes_buf(yeni.tohum.data(), yeni.tohum.size());
    auto yazildi = platform::yoksa_yarat(anahtar_yolu, yeni.tohum);
    if (!yazildi) return std::move(yazildi).hata();
  } else if (hk) {
    return Hata(fmt::format("{}: {}", anahtar_yolu.string(), hk.message()));
  }
  // Read back from disk in both cases, so the returned public key belongs to what the file holds,
  // whether it was just created or already there.
  ImzaAnahtari anahtar;
  if (Bos o = anahtar_oku(anahtar_yolu, anahtar); !o) return std::move(o).hata();
  return onaltilik_yaz(anahtar.acik);
}

Sonuc<std::string> surum_imzala(const std::filesystem::path& surum_yolu, const std::filesystem::path& anahtar_yolu) {
  ImzaAnahtari anahtar;
  if (Bos o = anahtar_oku(anahtar_yolu, anahtar); !o) return std::move(o).hata();
  auto belge = metin_dosyasi_oku(surum_yolu);
  if (!belge) return std::move(belge).hata();
  if (!gecerli_utf8(*belge)) return Hata(fmt::format("{}: geçerli UTF-8 değil", surum_yolu.string()));
  // Uses the parser that surum_denetle applies after verifying, so a document that clients could
  // not read is not signed.
  if (!surum_json_oku(*belge)) return Hata(std::string(SURUM_BILGISI_GECERSIZ));
  std::array<std::uint8_t, crypto_sign_BYTES> imza{};
  // Signs the exact bytes of the file, including spaces and a final newline. The server has to
  // deliver the same text in "belge"; reformatting the JSON would break the signature.
  crypto_sign_detached(imza.data(), nullptr, reinterpret_cast<const std::uint8_t*>(belge->data()), belge->size(),
                       anahtar.gizli.data());
  return base64_yaz(imza);
}

}  // namespace kestrova
