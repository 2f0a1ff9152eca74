// Oturum kullanıcısı yardımcıları: hizmetin başlattığı yönetici host, bazı işleri o oturumda
// oturum açmış kullanıcı olarak yapar (tepsiyi başlatmak, panodaki dosya listesini okumak, dosya
// işleri). Bu işlevler yalnız yönetici bir süreçte çalışır; sıradan bir kullanıcının sürecinde
// "oturum açmış kullanıcı yok" sonucunu verir.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cekirdek/tel/hata.hpp"
#include "kestrova/hizmet/surec.hpp"

namespace kestrova {

// Oturum kullanıcısının hesabı yokken verilen hata.
inline constexpr std::string_view OTURUM_KULLANICISI_YOK = "Bu bilgisayarda oturum açmış kullanıcı yok";

// Bir hesabın kimlik belirteci (hangi kullanıcı olduğu).
struct Belirtec {
  std::uint32_t hesap = 0;
};

// `is`i çağıran iş parçacığında, oturum kullanıcısının kimliğine bürünerek çalıştırır ve sonra
// sürecin kendi kimliğine döner. Yalnız bu iş parçacığı etkilenir; `is` işini başka bir iş
// parçacığına taşımamalıdır.
Bos kullanici_olarak_calistir(const std::function<void()>& is);

// Programın kendisini bu argümanlarla, oturum kullanıcısı olarak, o kullanıcının ortamıyla ve
// çağırandan ayrı başlatır (standart çıktısı ve hatası /dev/null); bir sorun olursa yok.
std::optional<Surec> kullanici_oturumunda_baslat(const std::vector<std::string>& argumanlar);

// Programın kendisini oturum kullanıcısı olarak çalıştırır, çıktısını (standart çıktı ve hata)
// çalışırken toplar ve en çok `sure` bekler. Süre dolarsa süreç sonlandırılır ve sonuç yok; bir
// sorun olursa da yok. Geçersiz UTF-8, U+FFFD ile değiştirilir.
std::optional<std::string> kullanici_olarak_cikti_al(const std::vector<std::string>& argumanlar,
                                                    std::chrono::milliseconds sure);

// Programın kendisini oturum kullanıcısı olarak çalıştırır ve yalnız standart çıktısını verir
// (hata çıktısı atılır, okunacak çıktıya karışmasın). Çocuk 0 koduyla bitmezse, süre dolarsa ya
// da bir sorun olursa yok. Geçersiz UTF-8, U+FFFD ile değiştirilir.
std::optional<std::string> kullanici_olarak_standart_cikti_al(const std::vector<std::string>& argumanlar,
                                                             std::chrono::milliseconds sure);

// Aynıları, programın kendisi yerine verilen programla.
std::optional<Surec> kullanici_oturumunda_baslat(const std::filesystem::path& program,
                                                const std::vector<std::string>& argumanlar);
std::optional<std::string> kullanici_olarak_cikti_al(const std::filesystem::path& program,
                                                    const std::vector<std::string>& argumanlar,
                                                    std::chrono::milliseconds sure);
std::optional<std::string> kullanici_olarak_standart_cikti_al(const std::filesystem::path& program,
                                                             const std::vector<std::string>& argumanlar,
                                                             std::chrono::milliseconds sure);

// Belirtecin kullanıcısının güvenlik tanımlayıcısı metni.
std::optional<std::string> belirtec_sid_metni(const Belirtec& belirtec);
// Bir sürecin kullanıcısının güvenlik tanımlayıcısı metni.
std::optional<std::string> surec_kullanici_sid(std::uint32_t surec_kimligi);
// Bu sürecin oturumunda oturum açmış kullanıcının güvenlik tanımlayıcısı metni.
std::optional<std::string> oturum_kullanici_sid();

// Oturum kullanıcısının belirteci (yönetici olmayan süreçte yok).
std::optional<Belirtec> oturum_kullanici_belirteci();

// Hizmetin paylaşılan klasöründe (`kok`: bu sürecin, yalnız onun yazabildiği) oturum kullanıcısının
// kendi klasörü: `kok/<kullanıcı numarası>`, sahibi o kullanıcı, yalnız ona açık; yoksa yaratılır.
// Her şey açık klasörlere göre ve bağ izlenmeden yapılır; `kok` bu sürecin değilse, başkalarına
// yazılabilirse ya da bir bağsa, ya da oturumda kullanıcı yoksa hata (Türkçe metin).
Sonuc<std::filesystem::path, std::string> oturum_kullanicisinin_klasoru(const std::filesystem::path& kok);

// Kişisel kimliğin `windowsKullanici` alanı bu sürecin oturumundaki kullanıcıya mı ait. Oturumun
// kullanıcısı bilinmiyorsa hiçbir kimlik onun değildir.
bool oturum_kullanicisina_ait_mi(const std::optional<std::string>& windows_kullanici);

}  // namespace kestrova
