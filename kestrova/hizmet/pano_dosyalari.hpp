// `pano-dosyalar` komutu: panodaki dosya listesini (bir dosya yöneticisinde "Kopyala" ile konan)
// tek satır sıkışık JSON dizisi olarak yazar. Hizmetin başlattığı host bu komutu oturumun
// kullanıcısı olarak çalıştırıp çıktısını okur.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cekirdek/tel/hata.hpp"

namespace kestrova {

// Komutun kendisi: listeyi standart çıktıya yazar. Pano yoksa ya da dosya listesi taşımıyorsa
// "[]". Geçerli UTF-8 olmayan bir yol hatadır; o zaman standart çıktıya bir şey yazılmaz.
Bos pano_dosyalari_komutu();

// Panonun dosya listesi (platform); pano açılamazsa ya da liste yoksa boş.
std::vector<std::string> panodaki_dosyalar();

// text/uri-list içeriğinden yerel dosya yolları: "#" ile başlayan satırlar ve `file:` olmayan
// adresler atlanır, yüzde kodlaması çözülür.
std::vector<std::string> uri_listesinden_yollar(std::string_view liste);

// Yolların sıkışık JSON dizisi; geçerli UTF-8 olmayan yol: "path contains invalid UTF-8 characters".
Sonuc<std::string> yol_dizisi_json(const std::vector<std::string>& yollar);

}  // namespace kestrova
