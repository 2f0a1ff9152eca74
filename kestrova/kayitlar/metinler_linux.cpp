// Linux'un metinleri: gözetimsiz erişim kendi hizmet yöneticimizdir (systemd birimiyle açılışta
// başlar), yetki pkexec ya da sudo ile yönetici parolası sorularak verilir, Ctrl+Alt+Del'in
// karşılığı yoktur, Uzak Masaüstü kayıtları xfreerdp ya da Remmina ile açılır, bildirim simgesi
// masaüstünün bildirim alanındadır.
#include "kestrova/kayitlar/metinler_platform.hpp"

namespace kestrova::platform {

// Returns the same constant table on each call. It is built on the first call and lives until the
// program ends, and its fields point to string literals, so a caller may keep the reference or a
// single pointer without copying or freeing anything.
const Metinler& metinler() {
  // Designated initialisers must follow the order of the fields in Metinler. A field left out here
  // would become a null pointer, so adding a field to the struct means adding its text here too.
  // Adjacent literals are joined with nothing between them, which is why a piece that continues on
  // the next line ends with a space.
  static const Metinler m{
      .otomatik_baslat = "Bilgisayar açılınca başlat",
      .hizmetle_baslar = "Gözetimsiz erişim kurulu: Kestrova bilgisayarla birlikte başlar, bildirim alanındaki simgede "
                         "bekler.",
      .gozetimsiz_satiri = "Sistem hizmeti: oturum açılmadan da bağlanılır, kilit ekranı ve yönetici izni pencereleri "
                           "görünür.",
      .yetki_istenebilir =
          "Kestrova yönetici olarak çalışmıyorsa, bağlanan kişinin isteğiyle size yönetici parolası sorulur.",
      .sistem_gorunumu = "Sistem: bu masaüstünde açık görünümdür (masaüstünün açık/koyu ayarı okunmaz). Seçim bu "
                         "bilgisayarda saklanır.",
      .gozetimsiz_kurulu =
          "Kestrova bu bilgisayarda sistem hizmeti olarak çalışıyor: bilgisayar açıldığında hazır olur, kilit ekranı ve "
          "yönetici izni pencereleri de görünür. Kaldırırsanız Kestrova yalnız uygulama açıkken bağlantı kabul eder.",
      .gozetimsiz_kurulmamis =
          "Kestrova sistem hizmeti olarak kurulur: bilgisayar açıldığında, oturum açılmadan da bağlantı kabul eder; "
          "kilit ekranı ve yönetici izni pencereleri görünür. Numaranız değişmez. Yönetici izni gerekir.",
      .kurulum_seridi =
          "Kurarsanız bilgisayar açılınca başlar; ekran başında kimse yokken ve kilit ekranında da bağlanılır.",
      .uzak_masaustu_sifresi =
          "Şifre saklanmaz: Uzak Masaüstü her bağlantıda sorar ya da Remmina'nın kasasında kalır.",
      .karsida_yetki_bekleniyor = "Karşı bilgisayarda yönetici izni bekleniyor",
      .sina_yetki_bekleniyor = "Yönetici yetkisi istendi; destek alan bilgisayarda yönetici onayı bekleniyor…",
      .oturum_degisiyor = "Bağlantı koptu (oturum değişiyor olabilir); yeniden bağlanılıyor…",
      .hizmet_aciklamasi = "Kestrova uzaktan destek: gözetimsiz erişim, kilit ekranı ve yönetici izni",
  };
  return m;
}

}  // namespace kestrova::platform
