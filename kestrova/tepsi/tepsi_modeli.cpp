/*
 * Decides what the tray shows and does, working on a `TepsiDurumu` owned by the caller and making
 * no window or channel calls itself. `tepsi_guncelle` turns queued events and a host snapshot into
 * requests, menu texts and a strip mode; `kare_araligi` and `yerlesim_karari` then derive the
 * frame pace and the window commands from that mode and the same state. A drag must begin with
 * `surukleme_basla`, which stores the anchor that later moves are measured from. The remaining
 * functions format texts, lay out the strip, keep its position on disk as a ratio and compose the
 * icon image.
 */
#include "kestrova/tepsi/tepsi_modeli.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "cekirdek/tel/kimlik.hpp"
#include "kestrova/arayuz/gomulu.hpp"
#include "kestrova/goruntuleyici/pano_izleyici.hpp"
#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/klasorler.hpp"
#include "kestrova/kayitlar/ortam.hpp"

namespace kestrova {

namespace {

// `kalan_saniye` and the initial countdown value use a literal 30; change them together, or the
// countdown will not match the real expiry.
constexpr auto ONAY_SURESI = std::chrono::seconds(30);
// Over the 20 opening frames this keeps repeating the hide command for about 3 seconds.
constexpr auto ILK_KARE_ARALIGI = std::chrono::milliseconds(150);
constexpr auto KARE_ARALIGI = std::chrono::milliseconds(500);
// The slow pace does not delay input, since producers refresh the window after queueing an event.
constexpr auto BOSTA_KARE_ARALIGI = std::chrono::milliseconds(5000);

// Joins one lambda per event type into a single visitor. A new alternative in the variant without
// a matching lambda fails to compile.
template <class... F>
struct Ziyaretci : F... {
  using F::operator()...;
};
template <class... F>
Ziyaretci(F...) -> Ziyaretci<F...>;

void olayi_isle(TepsiDurumu& d, const TepsiOlayi& o, TepsiZamani simdi, KareKarari& k) {
  std::visit(Ziyaretci{
                 [&](const SimgeOlayi& s) {
                   // Sol tuşun bırakılması ana pencereyi açar; menü sağ tuşla simgenin kendisinde açılır.
                   if (s.tur == SimgeOlayi::Tur::Tik && s.tus == SimgeOlayi::Tus::Sol &&
                       s.durum == SimgeOlayi::TusDurumu::Birakildi)
                     ++k.ana_pencere_ac;
                 },
                 [&](const TepsiOlayi::Menu& m) {
                   if (m.kimlik == OGE_AC) {
                     ++k.ana_pencere_ac;
                   } else if (m.kimlik == OGE_KES) {
                     k.istekler.push_back(tepsi_istekleri::Kes{});
                   } else if (m.kimlik == OGE_KAPAT && d.kapat_ogesi_var) {
                     k.istekler.push_back(tepsi_istekleri::TepsiKapat{});
                     k.kapatip_cik = true;
                   }
                 },
                 [&](const TepsiOlayi::Oturum& s) {
                   // Starts the clock anew even if no snapshot ever showed a gap between two
                   // sessions. A disconnect needs no work here: `tepsi_guncelle` clears the time
                   // once the snapshot has no viewer.
                   if (s.baglandi) d.bagli_beri = simdi;
                 },
                 [&](const TepsiOlayi::OnayIstegi& s) {
                   // A newer request replaces the pending one and starts its own 30 seconds.
                   d.bekleyen_onay = BekleyenOnay{s.ad, s.kimlik, simdi};
                   k.odak_iste = true;
                 },
                 [&](const TepsiOlayi::OnayIptali& s) {
                   // The identifiers are compared so that a late cancellation of an earlier
                   // request does not remove the prompt of a newer one.
                   if (d.bekleyen_onay && d.bekleyen_onay->kimlik == s.kimlik) d.bekleyen_onay.reset();
                 },
                 [&](const TepsiOlayi::YeniSurum& s) { d.yeni_surum = s.surum; },
             },
             o.deger);
}

// `std::clamp` has undefined behaviour when the lower bound exceeds the upper, so that case is
// settled first: an area of 0 to 200 with a strip 300 wide gives an upper bound of -100, and the
// result is 0.
float sinirla(float x, float alt, float ust) {
  // Çalışma alanı şeritten darsa alt sınır geçerlidir.
  if (ust < alt) return alt;
  return std::clamp(x, alt, ust);
}

}  // namespace

// The identifiers matter more than the texts: `simgeyi_tazele` uses them each frame to rewrite the
// open and number rows and to switch the disconnect row on or off.
std::vector<MenuOgesi> ilk_menu(bool kapat_ogesi_var) {
  std::vector<MenuOgesi> m = {MenuOgesi{std::string(OGE_AC), "Kestrova'yı aç", true, false}, MenuOgesi::cizgi(),
                              MenuOgesi{std::string(OGE_NUMARA), "Numara", false, false},
                              MenuOgesi{std::string(OGE_KES), "Bağlantıyı kes", false, false}};
  if (kapat_ogesi_var) {
    m.push_back(MenuOgesi::cizgi());
    m.push_back(MenuOgesi{std::string(OGE_KAPAT), "Kapat", true, false});
  }
  return m;
}

KareKarari tepsi_guncelle(TepsiDurumu& d, std::vector<TepsiOlayi> olaylar, const HostGoruntusu& host,
                          TepsiZamani simdi) {
  KareKarari k;
  for (const auto& o : olaylar) {
    olayi_isle(d, o, simdi, k);
    // Closing ends the update at once: later events are dropped and the other fields keep their
    // defaults, because the caller exits without using them.
    if (k.kapatip_cik) return k;
  }
  // A lost channel ends the process only if a sender exists; `koptu` alone is not enough.
  if (host.gonderici_var && host.koptu) {
    k.cik = true;
    return k;
  }
  // Runs after the events, so an answer to expiry is only the removal of the prompt; no request is
  // queued for it here.
  if (d.bekleyen_onay && simdi - d.bekleyen_onay->geldi >= ONAY_SURESI) d.bekleyen_onay.reset();
  // Covers a viewer whose connect event was not seen, for example one already connected when the
  // tray started; the time then counts from now.
  if (host.bagli && !d.bagli_beri) d.bagli_beri = simdi;
  if (!host.bagli) d.bagli_beri.reset();

  const std::string numara = numara_bicimle(host.numara);
  k.ac_metni = d.yeni_surum ? fmt::format("Kestrova'yı aç · yeni sürüm hazır ({})", *d.yeni_surum) : "Kestrova'yı aç";
  k.numara_metni = fmt::format("Numara: {}", numara);
  k.kes_etkin = host.bagli.has_value();
  const bool nokta = host.bagli.has_value() || d.bekleyen_onay.has_value();
  // The icon image is costly to build compared with a text, so it is requested only when the dot's
  // state differs from the last one reported.
  if (d.son_nokta != nokta) {
    k.nokta = nokta;
    d.son_nokta = nokta;
  }
  k.ipucu = host.bagli ? fmt::format("Kestrova · {} bağlı", host.bagli->first) : fmt::format("Kestrova · {}", numara);
  // A pending request outranks a running session, so the prompt is shown even while a viewer is
  // connected.
  k.kip = d.bekleyen_onay ? SeritKipi::Onay : (host.bagli ? SeritKipi::Bagli : SeritKipi::Bos);
  return k;
}

// Elapsed time is rounded up: after 0.1 s it gives 29, and from just past 29 s it gives 0 until
// the prompt expires. A clock reading at or before the arrival gives 30.
int kalan_saniye(TepsiZamani geldi, TepsiZamani simdi) {
  const auto gecen = simdi - geldi;
  if (gecen <= TepsiSaati::duration::zero()) return 30;
  const auto tam = std::chrono::ceil<std::chrono::seconds>(gecen).count();
  return static_cast<int>(std::max<std::int64_t>(0, 30 - tam));
}

std::string geri_sayim_metni(int kalan) {
  return fmt::format("{} sn içinde yanıt verilmezse bağlantı reddedilir", kalan);
}

// 125 s gives "02:05", 3599 s gives "59:59" and 3600 s switches to "1 sa 0 dk". Negative durations
// count as zero.
std::string oturum_suresi_metni(std::chrono::seconds sure) {
  const auto s = std::max<std::int64_t>(0, sure.count());
  if (s < 3600) return fmt::format("{:02}:{:02}", s / 60, s % 60);
  return fmt::format("{} sa {} dk", s / 3600, (s / 60) % 60);
}

// Length is counted in code points, so a multi-byte letter is never split. Longer names keep 17
// from the start and 16 from the end, 34 with the ellipsis, which leaves a file extension visible.
std::string adi_kisalt(std::string_view ad) {
  const std::u32string k = utf8_coz(ad);
  if (k.size() <= 34) return std::string(ad);
  return utf8_yaz(std::u32string_view(k).substr(0, 17)) + "…" + utf8_yaz(std::u32string_view(k).substr(k.size() - 16));
}

// Incoming transfers take precedence when both directions are active. A line exists only while
// `biten` is below `toplam`, which also rules out division by zero; rounding down means 999 of
// 1000 shows 99. The 128-bit product keeps large byte counts from overflowing when multiplied by
// 100.
std::optional<AktarimSatiri> aktarim_satiri(const HostGoruntusu& host) {
  auto satir = [](const char* ok, const AktarimYonu& y) {
    const auto yz = static_cast<std::uint32_t>(static_cast<unsigned __int128>(y.biten) * 100 / y.toplam);
    return AktarimSatiri{fmt::format("{} {}  %{}", ok, adi_kisalt(y.ad), yz), yz};
  };
  if (host.alinan.biten < host.alinan.toplam) return satir("↓", host.alinan);
  if (host.gonderilen.biten < host.gonderilen.toplam) return satir("↑", host.gonderilen);
  return std::nullopt;
}

SeritYerlesimi serit_yerlesimi(float genislik, bool logo_var, std::string_view ad, std::string_view saat,
                               const std::optional<AktarimSatiri>& aktarim, const MetinOlcer& olcer) {
  SeritYerlesimi y;
  y.metin_x = logo_var ? 56 : 14;
  y.nokta_x = y.metin_x + 4;
  y.ad_x = y.metin_x + 18;
  y.saat_x = y.ad_x + olcer(ad, 15, true).first + 9;
  float x = y.saat_x + olcer(saat, 13.5f, false).first + 14;
  if (aktarim) {
    y.aktarim_x = x;
    y.aktarim_genislik = olcer(aktarim->metin, 13.5f, false).first + 22;
    x += y.aktarim_genislik + 14;
  }
  y.kes_x = genislik - 42;
  // The added 42 mirrors `genislik - 42` above: at exactly the desired width, the disconnect
  // button starts at `x`, right after the content.
  y.istenen_genislik = std::max(SERIT_EN_AZ, x + 30 + 12);
  return y;
}

std::chrono::milliseconds kare_araligi(const TepsiDurumu& d, SeritKipi kip) {
  const bool bos = kip == SeritKipi::Bos && !d.bekleyen_onay && !d.bagli_beri && !d.surukleniyor;
  return bos ? BOSTA_KARE_ARALIGI : KARE_ARALIGI;
}

// Records the new mode and width in `d` as though the commands had been carried out, so the caller
// must apply the returned commands; the next call will not repeat them.
PencereKomutlari yerlesim_karari(TepsiDurumu& d, SeritKipi kip, float istenen_genislik,
                                 const std::optional<PencereDikdortgeni>& dis, const CalismaAlani& alan, float olcek,
                                 const std::function<float()>& konum_orani) {
  PencereKomutlari k;
  const float s = olcek > 0 ? olcek : 1;
  switch (kip) {
    case SeritKipi::Bos:
      if (d.gizleme_sayaci > 0) {
        // Açılıştaki ilk 20 kare, platform pencereyi yaratırken ne yaparsa yapsın gizli tutar.
        --d.gizleme_sayaci;
        k.gizle = true;
        k.sonraki_kare = ILK_KARE_ARALIGI;
      }
      if (d.son_kip != SeritKipi::Bos) {
        k.gizle = true;
        d.son_kip = SeritKipi::Bos;
        d.son_genislik = SERIT_EN_AZ;
      }
      return k;
    case SeritKipi::Onay:
      // Yalnız kipe girerken: kullanıcının taşıdığı istem yerinde kalır.
      if (d.son_kip == SeritKipi::Onay) return k;
      k.boyut = ONAY_BOYUTU;
      // The area is converted to unscaled units before the prompt's size is subtracted, because
      // that size is unscaled too.
      k.konum = std::pair{alan.sol / s + ((alan.sag - alan.sol) / s - ONAY_BOYUTU.w) / 2,
                          alan.ust / s + ((alan.alt - alan.ust) / s - ONAY_BOYUTU.h) / 2};
      k.goster = true;
      k.odaklan = true;
      d.son_kip = SeritKipi::Onay;
      return k;
    case SeritKipi::Bagli:
      break;
  }
  // Differences of up to 1 unit are ignored so that small changes in text width do not resize the
  // window, and a resize never interrupts a drag.
  if (d.son_kip == SeritKipi::Bagli &&
      (std::fabs(istenen_genislik - d.son_genislik) <= 1 || d.surukleniyor))
    return k;
  float x = 0;
  // A strip already on screen keeps its left edge when its width changes; the stored ratio applies
  // only when it appears or its rectangle is unknown. With an area 1920 wide, scale 1, width 400
  // and ratio 0.5, `x` is 760.
  if (d.son_kip == SeritKipi::Bagli && dis) {
    x = dis->x;
  } else {
    float f = konum_orani ? konum_orani() : 0.5f;
    // The test must precede the clamp, since `std::clamp` lets NaN through.
    if (!std::isfinite(f)) f = 0.5f;
    f = std::clamp(f, 0.0f, 1.0f);
    x = alan.sol / s + ((alan.sag - alan.sol) / s - istenen_genislik) * f;
  }
  k.boyut = PencereBoyutu{istenen_genislik, SERIT_YUKSEKLIGI};
  k.konum = std::pair{x, alan.ust / s};
  k.goster = true;
  d.son_kip = SeritKipi::Bagli;
  d.son_genislik = istenen_genislik;
  return k;
}

void surukleme_basla(TepsiDurumu& d, int imlec_x, const std::optional<PencereDikdortgeni>& dis) {
  d.surukleniyor = true;
  d.surukle_imlec_x = imlec_x;
  d.surukle_pencere_x = dis ? dis->x : 0;
}

// Measured from the anchor rather than from the previous move, so rounding does not add up and a
// late window position does not matter. Starting at 760, a cursor moving from 1000 to 1100 at
// scale 2 gives 810.
float surukleme_konumu(const TepsiDurumu& d, int imlec_x, float olcek, const CalismaAlani& alan, float genislik) {
  const float s = olcek > 0 ? olcek : 1;
  const float x = d.surukle_pencere_x + static_cast<float>(imlec_x - d.surukle_imlec_x) / s;
  return sinirla(x, alan.sol / s, alan.sag / s - genislik);
}

// Inverts the placement formula of `yerlesim_karari`: 760 in an area of 1920 with width 400 gives
// 760 / 1520 = 0.5. The divisor is at least 1 for a strip that fills the area. The drag flag is
// cleared first, so the drag ends even when the rectangle is unknown.
std::optional<float> surukleme_bitti(TepsiDurumu& d, const std::optional<PencereDikdortgeni>& dis,
                                     const CalismaAlani& alan, float olcek) {
  d.surukleniyor = false;
  if (!dis) return std::nullopt;
  const float s = olcek > 0 ? olcek : 1;
  const float f = (dis->x - alan.sol / s) / std::max(1.0f, (alan.sag - alan.sol) / s - dis->w);
  return std::clamp(f, 0.0f, 1.0f);
}

std::filesystem::path serit_konum_yolu() { return veri_klasoru() / "serit-konum.txt"; }

float konum_coz(std::string_view metin) {
  const std::string_view k = bosluk_kirp(metin);
  double f = 0;
  const auto [son, hata] = std::from_chars(k.data(), k.data() + k.size(), f);
  // The whole trimmed text must be a number: "0.25x" gives the centre, 0.5. The range is not
  // checked here; `yerlesim_karari` clamps the ratio.
  if (k.empty() || hata != std::errc() || son != k.data() + k.size() || !std::isfinite(f)) return 0.5f;
  return static_cast<float>(f);
}

std::string konum_yaz(float oran) { return fmt::format("{:.4f}", oran); }

float serit_konumunu_oku() {
  auto m = metin_dosyasi_oku(serit_konum_yolu(), 4096);
  return m ? konum_coz(*m) : 0.5f;
}

void serit_konumunu_kaydet(float oran) {
  // Veri klasörü henüz yoksa (ilk sürükleme, başka bir şey yazılmadan) önce o yaratılır.
  const auto yol = serit_konum_yolu();
  std::error_code e;
  // The `error_code` overload does not throw; what gets reported is the outcome of the write
  // below.
  std::filesystem::create_directories(yol.parent_path(), e);
  if (Bos r = dosya_atomik_yaz(yol, konum_yaz(oran)); !r)
    fmt::print(stderr, "şeridin yeri kaydedilemedi: {}\n", r.hata().zincir());
}

// Shrinks the logo by averaging blocks: a 128 × 128 source gives 4 × 4 blocks, 16 pixels for each
// output pixel. If decoding fails the image stays transparent, and the dot can still be drawn on
// it.
RgbaResim tepsi_simgesi_yap(bool nokta, std::span<const unsigned char> logo_png) {
  RgbaResim s{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
  if (auto logo = png_coz(logo_png, GOMULU_RESIM_PIKSEL_SINIRI)) {
    const std::uint32_t w = logo->genislik, h = logo->yukseklik;
    const std::uint32_t bx = w / 32, by = h / 32;
    const std::uint32_t sx = std::max(bx, 1u), sy = std::max(by, 1u);
    for (std::uint32_t y = 0; y < 32; ++y) {
      for (std::uint32_t x = 0; x < 32; ++x) {
        std::uint64_t top[4] = {0, 0, 0, 0};
        std::uint64_t n = 0;
        for (std::uint32_t j = 0; j < sy; ++j) {
          for (std::uint32_t i = 0; i < sx; ++i) {
            const std::uint64_t px = std::uint64_t{x} * bx + i, py = std::uint64_t{y} * by + j;
            if (px >= w || py >= h) continue;
            const std::uint8_t* p = &logo->rgba[(py * w + px) * 4];
            for (int c = 0; c < 4; ++c) top[c] += p[c];
            ++n;
          }
        }
        if (n == 0) continue;
        for (int c = 0; c < 4; ++c) s.rgba[(y * 32 + x) * 4 + static_cast<std::uint32_t>(c)] = static_cast<std::uint8_t>(top[c] / n);
      }
    }
  }
  if (nokta) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Distances run between pixel centres, so pixel (24, 24) is the middle. Up to 5.5 is the
        // coloured disc and up to 7.5 a white ring; the outermost column, 31, lies at distance 7
        // and the ring just fits.
        const double d = std::hypot(x + 0.5 - 24.5, y + 0.5 - 24.5);
        std::uint8_t* p = &s.rgba[static_cast<std::size_t>(y * 32 + x) * 4];
        if (d <= 5.5) {
          p[0] = 0x2F, p[1] = 0x5B, p[2] = 0xEA, p[3] = 255;
        } else if (d <= 7.5) {
          p[0] = p[1] = p[2] = p[3] = 255;
        }
      }
    }
  }
  return s;
}

RgbaResim tepsi_simgesi_yap(bool nokta) { return tepsi_simgesi_yap(nokta, uygulama_simgesi()); }

}  // namespace kestrova
