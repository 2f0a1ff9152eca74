// Oturumdaki dosya aktarımının iç yardımcıları (yalnız aktarim.cpp ve aktarim_veri.cpp): bloklu
// havuz, ileti yazma, ilerleme sayaçları, bir dosyanın başarısızlığının iki yanda duyurulması.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <asio/thread_pool.hpp>

#include "cekirdek/oturum/aktarim.hpp"

namespace kestrova::aktarim_ic {

// Veri akışında bir havuz işinin okuduğu ya da yazdığı en büyük parça: iş başına iş parçacığı
// uyandırmaları (yüklü makinede pahalı) büyük dosyada azalır.
inline constexpr std::size_t PARCA = 1u << 20;
// Tek seferde gönderilen küçük dosya: gönderim izni onayını beklemeden bırakılır.
inline constexpr std::size_t KUCUK_DOSYA = 262144;
// Gönderim izni beklerken önden okunup özetlenen küçük dosyaların sayısı (en çok ~4 MiB bellek).
inline constexpr std::size_t ON_OKUNAN_DOSYA = 16;
inline constexpr std::uint64_t AKIS_BIRAKMA_KODU = 1;

// Dosya verisinin havuzları: gönderilen dosyaların okunup özetlenmesi (`bloklu_havuz`) ve gelen
// dosyaların yazılıp özetlenmesi, yerine konması (`alma_havuzu`). İki yönü aynı anda taşıyan bir
// süreçte biri ötekinin ardında sıra beklemez: gelen verinin yazılması gecikirse akış kredisi geri
// verilmez ve iki yön birden yavaşlar.
asio::thread_pool& bloklu_havuz();
asio::thread_pool& alma_havuzu();
// Kısa dosya sistemi işlerinin havuzu (teklif kararı, klasör listesi, seçimin açılması, grubun
// kaydı): veri işlerinin ardında sıra beklemezler (binlerce küçük dosyanın teklifleri, aktarım
// sürerken klasör gezme).
asio::thread_pool& kisa_is_havuzu();

// Eşzamanlı bir işi havuzda çalıştırır ve sonucunu bekler. Durum paylaşılır: bekleyen görev
// bırakılsa da iş kendi verisiyle biter.
template <class F>
Gorev<std::invoke_result_t<F&>> bloklu(F f, asio::thread_pool& havuz = bloklu_havuz()) {
  using R = std::invoke_result_t<F&>;
  auto sonuc = std::make_shared<std::optional<R>>();
  auto is = std::make_shared<F>(std::move(f));
  auto govde = [sonuc, is]() -> Gorev<void> {
    sonuc->emplace((*is)());
    co_return;
  };
  co_await asio::co_spawn(havuz, govde, asio::use_awaitable);
  co_return std::move(**sonuc);
}
template <class F>
Gorev<std::invoke_result_t<F&>> kisa_is(F f) {
  return bloklu(std::move(f), kisa_is_havuzu());
}

void satir(AktarimDurumu& d, const std::string& s);
Gorev<Bos> mesaj_gonder(AktarimDurumu& d, OturumMesaji m);

// Bir teklifin sonucunun yükleme takibine işlenmesi (gönderen yan; yönetici yüklemesi bitince
// panelin durum satırı). `hata`: başarısızsa metni.
void yukleme_sonucu(AktarimDurumu& d, std::uint64_t aktarim, const std::optional<std::string>& hata);

// Alan yanda bir dosyanın başarısızlığı: gösterilecek ileti, ilerlemenin kalanı (kart takılı
// kalmasın) ve dosya yöneticisinden istenmişse panelin durum satırı. `sayilan`: bu dosyadan
// alinan_bayt'a şimdiye dek katılan.
void alim_basarisiz(AktarimDurumu& d, const DosyaTeklifi& t, std::uint64_t sayilan, const std::string& hata);

// Biten bir gelen aktarımın bildirimi.
void tamamlandi(AktarimDurumu& d, const std::vector<fs::path>& liste, bool bildir, bool dosyayla);

// Kabul edilmiş bir teklifin verisini gönderir (oturum başına en çok iki dosya birden).
Gorev<void> dosya_gonder(std::shared_ptr<AktarimDurumu> d, std::uint64_t kimlik, std::uint64_t konum,
                         std::shared_ptr<const GonderilenTeklif> g);

}  // namespace kestrova::aktarim_ic
