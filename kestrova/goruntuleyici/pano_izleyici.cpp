/*
 * Turns raw clipboard reads into text, inline PNG bytes or file lists, and puts such content back.
 * Reads start with okunanlari_denetle, which drops held results once the change counter moves;
 * ham_dosyalar, ham_metin and resim_sonucu then fetch only what is not yet held. Files win over
 * text, and text over an image; pano_oku hands out small images as bytes, while
 * dosya_listesini_oku hands out large ones as the path of a written PNG. Writes reset the read
 * counter, so the next read starts afresh. None of this state has a lock here.
 */
#include "kestrova/goruntuleyici/pano_izleyici.hpp"

#include <png.h>

#include <chrono>

#include <fmt/format.h>

#include "cekirdek/aktarim/aktarim_dosya.hpp"
#include "kestrova/hizmet/host_hizmet.hpp"
#include "kestrova/hizmet/oturum_kullanicisi.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"
#include "kestrova/kayitlar/veri_dosyalari.hpp"

namespace kestrova {

namespace fs = std::filesystem;

// Works in two steps: the begin call parses the header, and the finish call decodes into a buffer
// sized from it. With PANO_PIKSEL_SINIRI (67,108,864 pixels) a 16384 × 4096 image just passes and
// 16384 × 4097 is refused, although both edges are allowed.
std::optional<CozulmusResim> png_coz(std::span<const std::uint8_t> png, std::uint64_t piksel_siniri) {
  png_image resim{};
  resim.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&resim, png.data(), png.size())) return std::nullopt;
  // Boyut, piksel belleği ayrılmadan önce denetlenir: karşının başlığı belleği büyütemesin.
  const std::uint64_t piksel = std::uint64_t{resim.width} * resim.height;
  const std::uint64_t bayt = piksel * 4;
  if (resim.width == 0 || resim.height == 0 || resim.width > PNG_KENAR_SINIRI || resim.height > PNG_KENAR_SINIRI ||
      piksel > piksel_siniri) {
    // begin leaves read state behind, so leaving without a finish call must release it.
    png_image_free(&resim);
    return std::nullopt;
  }
  // begin filled in the file's own format; replacing it here makes the finish call convert to
  // RGBA.
  resim.format = PNG_FORMAT_RGBA;
  CozulmusResim r;
  r.genislik = resim.width;
  r.yukseklik = resim.height;
  r.rgba.resize(static_cast<std::size_t>(bayt));
  if (!png_image_finish_read(&resim, nullptr, r.rgba.data(), 0, nullptr)) {
    png_image_free(&resim);
    return std::nullopt;
  }
  return r;
}

std::optional<Baytlar> png_kodla(std::uint32_t genislik, std::uint32_t yukseklik, std::span<const std::uint8_t> rgba) {
  if (genislik == 0 || yukseklik == 0 || rgba.size() != std::uint64_t{genislik} * yukseklik * 4) return std::nullopt;
  png_image resim{};
  resim.version = PNG_IMAGE_VERSION;
  resim.width = genislik;
  resim.height = yukseklik;
  resim.format = PNG_FORMAT_RGBA;
  // boy goes in as the buffer's capacity, an upper bound for this image, and comes back as the
  // bytes really written; hence the resize after the call.
  png_alloc_size_t boy = PNG_IMAGE_PNG_SIZE_MAX(resim);
  Baytlar cikti(static_cast<std::size_t>(boy));
  if (!png_image_write_to_memory(&resim, cikti.data(), &boy, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&resim);
    return std::nullopt;
  }
  cikti.resize(static_cast<std::size_t>(boy));
  return cikti;
}

bool pano_resmi_dosyasi_mi(const fs::path& yol) {
  const std::string ad = yol.filename().string();
  return ad.size() > 13 && ad.starts_with(PANO_RESMI_ONEKI) && ad.ends_with(".png");
}

SistemPanosu::SistemPanosu(std::unique_ptr<HamPano> ham, fs::path resim_klasoru, CocukListeSorgusu hizmet_sorgusu)
    : ham_(std::move(ham)), resim_klasoru_(std::move(resim_klasoru)), hizmet_sorgusu_(std::move(hizmet_sorgusu)) {}

namespace {
// The span points into r, so r must outlive it. Fingerprint and cache comparison both use this
// choice, which keeps them on the same bytes.
std::span<const std::uint8_t> resim_verisi(const PanoResmi& r) {
  return r.png ? std::span<const std::uint8_t>(*r.png) : std::span<const std::uint8_t>(r.rgba);
}
std::uint64_t parmak_izi(const PanoResmi& r) { return hizli_ozet(r.genislik, r.yukseklik, resim_verisi(r)); }
}  // namespace

bool SistemPanosu::onbellekte(const PanoResmi& r, std::uint64_t iz) const {
  if (!onbellek_ || onbellek_->iz != iz || onbellek_->genislik != r.genislik || onbellek_->yukseklik != r.yukseklik)
    return false;
  // Parmak izi yalnız örnekler; isabet tam karşılaştırmayla doğrulanır.
  const auto v = resim_verisi(r);
  // The sizes are compared first because this form of std::equal has no end for the second range
  // and would read past it.
  return onbellek_->veri.size() == v.size() && std::equal(v.begin(), v.end(), onbellek_->veri.begin());
}

// Must run before the ham_ and resim_ accessors, which don't check the counter themselves. With 7
// stored, a counter of 7 keeps the held results and 8 drops them.
void SistemPanosu::okunanlari_denetle() {
  if (!ham_->okunan_tutulabilir()) {
    okuma_sayaci_.reset();
    okunanlar_ = {};
    return;
  }
  const std::uint64_t sayac = ham_->degisim_sayaci();
  if (okuma_sayaci_ == sayac) return;
  // Stored before any content is read, so a change during the reads gives a different counter next
  // time and the content is read again.
  okuma_sayaci_ = sayac;
  okunanlar_ = {};
}

const std::vector<std::string>& SistemPanosu::ham_dosyalar() {
  if (!okunanlar_.dosyalar) okunanlar_.dosyalar = ham_->dosyalari_oku();
  return *okunanlar_.dosyalar;
}

// The outer optional says whether the platform was asked, the inner one whether there was text; so
// "no text" is held too and not asked again.
const std::optional<std::string>& SistemPanosu::ham_metin() {
  if (!okunanlar_.metin) okunanlar_.metin = ham_->metin_oku();
  return *okunanlar_.metin;
}

std::optional<SistemPanosu::ResimSonucu> SistemPanosu::resim_sonucu() {
  if (!okunanlar_.resim) okunanlar_.resim = resmi_oku();
  return *okunanlar_.resim;
}

std::optional<SistemPanosu::ResimSonucu> SistemPanosu::pano_resmi_al() {
  okunanlari_denetle();
  return resim_sonucu();
}

std::optional<SistemPanosu::ResimSonucu> SistemPanosu::resmi_oku() {
  auto r = ham_->resim_oku();
  if (!r) return std::nullopt;
  const std::uint64_t iz = parmak_izi(*r);
  // A hit returns the earlier result, path included, so an unchanged image is neither encoded nor
  // written again.
  if (onbellekte(*r, iz)) return onbellek_->sonuc;
  Baytlar png;
  if (r->png) {
    png = *r->png;
  } else {
    if (r->genislik == 0 || r->yukseklik == 0 || r->rgba.size() != std::uint64_t{r->genislik} * r->yukseklik * 4)
      return std::nullopt;
    auto k = png_kodla(r->genislik, r->yukseklik, r->rgba);
    if (!k) return std::nullopt;
    png = std::move(*k);
  }
  if (png.empty()) return std::nullopt;
  ResimSonucu sonuc;
  if (png.size() <= PANO_RESIM_SINIRI) {
    sonuc = png;
  } else {
    std::error_code ec;
    fs::create_directories(resim_klasoru_, ec);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    fs::path yol = resim_klasoru_ / fmt::format("{}{}.png", PANO_RESMI_ONEKI, ms);
    // A failed write returns before the cache is filled, so the next read tries again instead of
    // holding a path without a file.
    if (!dosya_atomik_yaz(yol, std::span<const std::uint8_t>(png), 0644)) return std::nullopt;
    eskileri_temizle(resim_klasoru_, TEMIZLIKTE_KALAN);
    sonuc = yol;
  }
  const auto v = resim_verisi(*r);
  onbellek_ = Onbellek{iz, r->genislik, r->yukseklik, Baytlar(v.begin(), v.end()), sonuc};
  return sonuc;
}

std::optional<PanoIcerigi> SistemPanosu::pano_oku() {
  // Dosya kopyalandıysa panodaki metin (çoğu dosya yöneticisi yolları metin olarak da koyar)
  // ayrıca gönderilmez: dosya listesi içeriğe üstün gelir.
  okunanlari_denetle();
  if (!ham_dosyalar().empty()) return std::nullopt;
  if (const auto& m = ham_metin()) return PanoIcerigi{PanoIcerigi::Metin{*m}};
  auto r = resim_sonucu();
  // A large image comes back as a path and yields nothing here; dosya_listesini_oku delivers it.
  if (r && std::holds_alternative<Baytlar>(*r)) return PanoIcerigi{PanoIcerigi::Resim{std::get<Baytlar>(*r)}};
  return std::nullopt;
}

void SistemPanosu::pano_yaz(const PanoIcerigi& icerik) {
  okuma_sayaci_.reset();
  if (const auto* m = icerik.al<PanoIcerigi::Metin>()) {
    (void)ham_->metin_yaz(m->metin);
    return;
  }
  if (const auto* r = icerik.al<PanoIcerigi::Resim>()) {
    // Decoding rejects broken or oversized images before the clipboard is touched, and supplies
    // the pixels that go along with the original PNG.
    auto c = png_coz(r->png, PANO_PIKSEL_SINIRI);
    if (!c) return;  // çözülemeyen resim düşer
    (void)ham_->resim_yaz(PanoResmi{c->genislik, c->yukseklik, std::move(c->rgba), r->png});
  }
}

void SistemPanosu::degisimi_bekle(PanoKanali& gelenler, std::chrono::milliseconds sure) {
  // Tutulan okumalar sayacın `okuma_sayaci_` değerine aittir: sayaç ondan ayrılınca yeni tur.
  // Tutulmuyorsa (bildirim yok, bir sahip yanıtsız kaldı) pano eskisi gibi süreyle yoklanır.
  if (okuma_sayaci_ && ham_->degisimi_bekle(*okuma_sayaci_, gelenler)) return;
  (void)gelenler.kapanmayi_bekle(sure);
}

std::vector<std::string> SistemPanosu::cocugun_listesi() {
  const std::uint64_t sayac = ham_->degisim_sayaci();
  // Kept apart from okuma_sayaci_, which writes and unanswered reads reset; those alone must not
  // start the child again.
  if (son_sayac_ == sayac) return cocuk_listesi_;
  // Sayaç, çocuğun sonucu ne olursa olsun saklanır: başarısız ya da süresi dolan bir çocuk pano
  // yeniden değişene dek tekrar çalıştırılmaz (her turda 3 saniye beklenmesin).
  son_sayac_ = sayac;
  // Cleared before the query, so a failed child leaves an empty list and not the files of an
  // earlier copy.
  cocuk_listesi_.clear();
  const auto cikti = hizmet_sorgusu_();
  if (!cikti) return cocuk_listesi_;
  auto yollar = pano_dosyalari_json_oku(*cikti);
  if (!yollar) return cocuk_listesi_;
  for (const auto& y : *yollar) cocuk_listesi_.push_back(y.string());
  return cocuk_listesi_;
}

std::vector<std::string> SistemPanosu::dosya_listesini_oku() {
  okunanlari_denetle();
  auto liste = ham_dosyalar();
  if (liste.empty() && hizmet_sorgusu_) liste = cocugun_listesi();
  // Text beats an image here as in pano_oku, so the image is not even read when there is text.
  if (!liste.empty() || ham_metin()) return liste;
  auto r = resim_sonucu();
  if (r && std::holds_alternative<fs::path>(*r)) return {std::get<fs::path>(*r).string()};
  return {};
}

// A single file named like a clipboard image goes back as an image. If it can't be read, decoded
// or placed, control falls through and it is offered as an ordinary file list.
void SistemPanosu::dosya_listesini_yaz(const std::vector<std::string>& yollar) {
  okuma_sayaci_.reset();
  if (yollar.size() == 1 && pano_resmi_dosyasi_mi(yollar[0])) {
    // Sınır: en büyük çözülebilir resmin sıkıştırılmamış boyu.
    Baytlar png = dosya_oku(yollar[0], PNG_PIKSEL_BAYT_SINIRI).deger_yoksa(Baytlar{});
    if (auto c = png_coz(png, PANO_PIKSEL_SINIRI)) {
      PanoResmi r{c->genislik, c->yukseklik, std::move(c->rgba), png};
      if (ham_->resim_yaz(r)) {
        // İzleyici resmi geri okuyunca aynı dosyayı bulsun (yeni dosya yazılmasın).
        PanoResmi okunacak{r.genislik, r.yukseklik, r.png ? Baytlar{} : r.rgba, r.png};
        const auto v = resim_verisi(okunacak);
        // The cached result is the given path, so resmi_oku returns that path when it reads this
        // image back, even for a PNG small enough to go inline.
        onbellek_ = Onbellek{parmak_izi(okunacak), r.genislik, r.yukseklik, Baytlar(v.begin(), v.end()),
                             fs::path(yollar[0])};
        return;
      }
    }
  }
  (void)ham_->dosyalari_yaz(yollar);
}

std::optional<std::string> pano_dosyalarini_cocuktan_al() {
  return kullanici_olarak_standart_cikti_al({"pano-dosyalar"}, PANO_COCUK_SURESI);
}

std::shared_ptr<PanoErisimi> sistem_panosu_ac(const fs::path& resim_klasoru, CocukListeSorgusu hizmet_sorgusu) {
  auto ham = ham_pano_ac();
  if (!ham) return nullptr;
  return std::make_shared<SistemPanosu>(std::move(ham), resim_klasoru, std::move(hizmet_sorgusu));
}

std::shared_ptr<PanoErisimi> sistem_panosu_ac(const fs::path& resim_klasoru) {
  CocukListeSorgusu sorgu;
  if (hizmet_kipi()) sorgu = pano_dosyalarini_cocuktan_al;
  return sistem_panosu_ac(resim_klasoru, std::move(sorgu));
}

}  // namespace kestrova
