// Sayfaların ve pencerelerin paylaştığı küçük görünümler: pencerelerin düğme satırı, tarayıcıyla
// giriş beklemesi ve ondan vazgeçme, şifre penceresinin defter durumu, adres defteri sayfasının
// boş durumları, bağlan sayfasının iki sütunu ve bekleme çarkı. Her biri temalı bileşenlerle ve
// karenin paletiyle çizer; tıklamaları yalnız çağıranın bayraklarını kurarak bildirir.
//
// Dönen çark gösteren görünümler pencereyi alır: çark dönerken pencere sonraki kareyi kısa süre
// içinde çizer.
#pragma once

#include <imgui.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrova/arayuz/bilesenler.hpp"
#include "kestrova/arayuz/kucuk_gorunumler_modeli.hpp"
#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

// Pencere alanı etiketi: 12 pt, ikincil yazı renginde, kalan genişlikte sarılı.
void pencere_metni(const char* metin, const Palet& p);

// `boy` çaplı dönen çark, imlecin yerinde bir öğe olarak.
void donen_cark(Pencere& pencere, float boy, RenkRgba renk);
// Aynısı, pencere yerine yenileyiciyle (yoksa yeniden çizim istemez).
void donen_cark(Yenileyici* yenileyici, float boy, RenkRgba renk);

// Her pencerenin düğme satırı: 10 pt boşluk, sonra sağdan sola dizilen bir satır: sağ uçta
// meşgulken birincil düğmenin yerinde 18'lik çark (düğme hiç yoktur), değilse birincil düğme
// (`etkin` iken basılabilir; basılınca `onay`); solunda her iki halde "Vazgeç" (`vazgec`). Son
// öğe "Vazgeç"tir.
void pencere_dugmeleri(Pencere& pencere, bool mesgul, const Palet& p, bool etkin, const char* birincil,
                       bool& onay, bool& vazgec);
// Aynısı, pencere yerine yenileyiciyle (pencereyi almayan iletişim pencereleri için; yoksa çark
// yeniden çizim istemez).
void pencere_dugmeleri(Yenileyici* yenileyici, bool mesgul, const Palet& p, bool etkin, const char* birincil,
                       bool& onay, bool& vazgec);

// Hesap penceresi, tarayıcıda giriş beklenirken: 28'lik çark, "{} ile giriş", açıklama ve giriş
// adresini varsayılan programla yeniden açan yazı düğmesi.
void tarayici_girisi_bekleniyor(Pencere& pencere, const Palet& p, std::string_view saglayici,
                                const std::string& adres);

// "Vazgeç" düğmesi; basılınca yerel dinleyiciyle paylaşılan durdurma bayrağı kurulur, bekleyen
// tarayıcı girişi kaydı silinir ve pencerenin bekleme bayrağı iner. Basıldıysa true.
bool vazgec_dugmesi(const Palet& p);
template <class Bekleyen>
bool tarayici_girisinden_vazgec(const Palet& p, std::atomic<bool>& durdur, bool& bekliyor,
                                std::optional<Bekleyen>& bekleyen) {
  if (!vazgec_dugmesi(p)) return false;
  durdur.store(true);
  bekleyen.reset();
  bekliyor = false;
  return true;
}

// Şifre penceresinin defter bölümü: yüklenirken 20'lik çark, değilse "Adres defteri yüklenemedi.".
void defter_durumu(Pencere& pencere, bool mesgul, const Palet& p);
// Ayrıntı tarafında seçim yokken.
void secim_yok(const Palet& p);
// Boş liste: arama metnine göre iki iletiden biri (13,5 pt, soluk).
void liste_bos(std::string_view arama, const Palet& p);

// Bağlan sayfasının gövdesi: verilen genişlik ve yükseklikte sol sütun, 22 nokta ara, kalan
// genişlikte aynı yükseklikte sağ sütun.
void baglan_sutunlari(float sol_genislik, float yukseklik, const std::function<void()>& sol,
                      const std::function<void()>& sag);

}  // namespace kestrova
