/*
 * Keeps the icon's state in memory and, when a path was given, mirrors it to that file as JSON.
 * Setters change the state and rewrite the file under one lock, so the file follows the order of
 * the changes. Getters return copies taken under the same lock.
 */
#include "kestrova/arayuz/bildirim_simgesi_kaydedici.hpp"

#include "kestrova/kayitlar/dosya_islemleri.hpp"
#include "kestrova/kayitlar/json.hpp"

namespace kestrova {

KaydediciSimge::KaydediciSimge(SimgeKurulumu kurulum, std::optional<std::filesystem::path> dosya)
    : durum_(std::move(kurulum)), dosya_(std::move(dosya)) {
  // Writing here gives a reader the starting state, with resim_sayisi 0, before any setter runs.
  std::lock_guard k(kilit_);
  yaz();
}

Bos KaydediciSimge::resim_ayarla(const RgbaResim& resim) {
  if (resim.genislik != 32 || resim.yukseklik != 32 || resim.rgba.size() != 32u * 32 * 4)
    return Hata("simge 32 × 32 RGBA olmalı");
  std::lock_guard k(kilit_);
  durum_.resim = resim;
  // Counts a repeat of the same pixels too, unlike the text setters, which skip an unchanged
  // value.
  ++resim_sayisi_;
  yaz();
  return {};
}

Bos KaydediciSimge::ipucu_ayarla(const std::string& metin) {
  std::lock_guard k(kilit_);
  if (durum_.ipucu == metin) return {};
  durum_.ipucu = metin;
  yaz();
  return {};
}

void KaydediciSimge::oge_metni_ayarla(std::string_view kimlik, const std::string& metin) {
  std::lock_guard k(kilit_);
  for (auto& o : durum_.menu) {
    // There is no early exit, so items sharing an id are all updated, with one file write per
    // changed item.
    if (o.ayirici || o.kimlik != kimlik || o.metin == metin) continue;
    o.metin = metin;
    yaz();
  }
}

void KaydediciSimge::oge_etkin_ayarla(std::string_view kimlik, bool etkin) {
  std::lock_guard k(kilit_);
  for (auto& o : durum_.menu) {
    if (o.ayirici || o.kimlik != kimlik || o.etkin == etkin) continue;
    o.etkin = etkin;
    yaz();
  }
}

RgbaResim KaydediciSimge::resim() const {
  std::lock_guard k(kilit_);
  return durum_.resim;
}
std::string KaydediciSimge::ipucu() const {
  std::lock_guard k(kilit_);
  return durum_.ipucu;
}
std::vector<MenuOgesi> KaydediciSimge::menu() const {
  std::lock_guard k(kilit_);
  return durum_.menu;
}
std::size_t KaydediciSimge::resim_sayisi() const {
  std::lock_guard k(kilit_);
  return resim_sayisi_;
}
std::string KaydediciSimge::json() const {
  std::lock_guard k(kilit_);
  return json_kilitli();
}

// The caller must hold kilit_. It cannot lock here, because yaz() calls it with the non-recursive
// mutex already held.
std::string KaydediciSimge::json_kilitli() const {
  static constexpr char ONALTILIK[] = "0123456789abcdef";
  std::string resim;
  resim.reserve(durum_.resim.rgba.size() * 2);
  for (std::uint8_t b : durum_.resim.rgba) {
    // The high half goes first, so byte 0x2f becomes "2f".
    resim.push_back(ONALTILIK[b >> 4]);
    resim.push_back(ONALTILIK[b & 15]);
  }
  json::Liste menu;
  for (const auto& o : durum_.menu) {
    json::Deger d = json::Deger::bos_nesne();
    if (o.ayirici) {
      d.koy("ayirici", true);
    } else {
      d.koy("kimlik", o.kimlik);
      d.koy("metin", o.metin);
      d.koy("etkin", o.etkin);
    }
    menu.push_back(std::move(d));
  }
  json::Deger d = json::Deger::bos_nesne();
  d.koy("kimlik", durum_.kimlik);
  d.koy("ipucu", durum_.ipucu);
  d.koy("resim", resim);
  d.koy("resim_sayisi", static_cast<std::uint64_t>(resim_sayisi_));
  d.koy("menu", json::Deger(std::move(menu)));
  return json_degeri_yaz(d);
}

void KaydediciSimge::yaz() const {
  if (dosya_) (void)dosya_atomik_yaz(*dosya_, json_kilitli());
}

}  // namespace kestrova
