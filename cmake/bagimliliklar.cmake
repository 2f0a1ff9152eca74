# Debian 12 paketlerinden gelen kitaplıklar (betikler/kur.sh kurar).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(SDL2 CONFIG REQUIRED)
find_package(Freetype REQUIRED)
find_package(fmt CONFIG REQUIRED)

pkg_check_modules(NGTCP2 REQUIRED IMPORTED_TARGET libngtcp2 libngtcp2_crypto_gnutls)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
pkg_check_modules(SODYUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(OPENH264 REQUIRED IMPORTED_TARGET openh264)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)

# Açılışta yüklenen her paylaşılan kitaplık her sürecin (bağlanırken görüntüleyicinin de) main'e
# varışını uzatır: dinamik yükleyici onu ve bağımlılıklarını eşler, yer değiştirmelerini bütün
# kitaplıklarda sembol arayarak çözer. İzinli lisanslı olup Debian'ın durağan arşivini (konumdan
# bağımsız derlenmiş lib*.a) verdiği kitaplıklar programa durağan bağlanır: ngtcp2 (MIT),
# libsodium (ISC), zstd (BSD), libjpeg-turbo (BSD/IJG), OpenH264 (BSD), ICU (Unicode lisansı) ve
# stb (kamu malı); fmt'nin (MIT) Debian'da arşivi olmadığından kaynağı çekirdekle derlenir
# (cekirdek/tel/fmt_kitapligi_linux.cpp). Böylece açılışta C++ kitaplığını isteyen paylaşılan
# kitaplık kalmaz, program onu da durağan bağlar (kestrova/CMakeLists.txt). GnuTLS (LGPL) ve X
# kitaplıkları paylaşılan kalır; X'i pencere sistemi de (SDL) kullanır, süreçte tek kopyası
# olmalıdır. libpng'yi FreeType zaten paylaşılan yükler.
# kestrova_duragan(HEDEF ONEK AD...): pkg-config modülünün (ONEK) başlık dizinleri ve libAD.a
# arşivleri tek bir arayüz hedefinde.
function(kestrova_duragan hedef onek)
  add_library(${hedef} INTERFACE)
  target_include_directories(${hedef} SYSTEM INTERFACE ${${onek}_INCLUDE_DIRS})
  foreach(ad IN LISTS ARGN)
    find_library(KESTROVA_ARSIV_${ad} NAMES lib${ad}.a REQUIRED)
    target_link_libraries(${hedef} INTERFACE ${KESTROVA_ARSIV_${ad}})
  endforeach()
endfunction()
if(WIN32)
  add_library(kestrova_duragan_kitapliklar INTERFACE)
  target_link_libraries(kestrova_duragan_kitapliklar INTERFACE
    PkgConfig::NGTCP2 PkgConfig::SODYUM PkgConfig::OPENH264 PkgConfig::ZSTD PkgConfig::TURBOJPEG
    ICU::i18n ICU::uc ICU::data fmt::fmt)
else()
  kestrova_duragan(kestrova_duragan_ngtcp2 NGTCP2 ngtcp2_crypto_gnutls ngtcp2)
  kestrova_duragan(kestrova_duragan_sodyum SODYUM sodium)
  kestrova_duragan(kestrova_duragan_openh264 OPENH264 openh264)
  kestrova_duragan(kestrova_duragan_zstd ZSTD zstd)
  kestrova_duragan(kestrova_duragan_turbojpeg TURBOJPEG turbojpeg)
  kestrova_duragan(kestrova_duragan_icu ICU icui18n icuuc icudata)
  # fmt yalnız başlıklarıyla (paylaşılan kitaplığın tanımlarıyla: başlıklar aynı derlenir).
  add_library(kestrova_duragan_fmt INTERFACE)
  target_include_directories(kestrova_duragan_fmt SYSTEM INTERFACE
    $<TARGET_PROPERTY:fmt::fmt,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(kestrova_duragan_fmt INTERFACE
    $<TARGET_PROPERTY:fmt::fmt,INTERFACE_COMPILE_DEFINITIONS>)
  add_library(kestrova_duragan_kitapliklar INTERFACE)
  target_link_libraries(kestrova_duragan_kitapliklar INTERFACE
    kestrova_duragan_ngtcp2 kestrova_duragan_sodyum kestrova_duragan_openh264 kestrova_duragan_zstd
    kestrova_duragan_turbojpeg kestrova_duragan_icu kestrova_duragan_fmt)
endif()
# X tuş simgeleriyle Unicode karakterler arası çeviri (hostun karakter yazması, görüntüleyicinin
# düzeni).
if(NOT WIN32)
  pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
  set(KESTROVA_XKB_KITAPLIGI PkgConfig::XKBCOMMON)
endif()
# libavcodec yalnız başlıklarıyla: donanım kodlayıcısı onu ilk denendiğinde yükler (dlopen);
# ölçümlerin x264'ü bağlanır.
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
# libsystemd (libsystemd-dev) yalnız başlıklarıyla: hizmet oturumları logind'den okurken onu
# dlopen ile yükler (kestrova/hizmet/logind_linux.cpp); kitaplık yoksa program yine başlar.
if(NOT WIN32)
  pkg_check_modules(SYSTEMD REQUIRED libsystemd)
endif()

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_package(OpenGL REQUIRED)

# Dear ImGui 1.86 (libimgui-dev): tek bir durağan arşiv; pkg-config satırı yalnız -limgui verir.
# Arka uçları (SDL2, OpenGL3, FreeType) ve stb'nin kitaplığı (Linux'ta durağan arşivi) arşivden
# sonra bağlanır.
pkg_check_modules(IMGUI REQUIRED imgui)
pkg_check_modules(STB REQUIRED stb)
if(WIN32)
  set(KESTROVA_STB_KITAPLIGI "${STB_LINK_LIBRARIES}")
else()
  find_library(KESTROVA_ARSIV_stb NAMES libstb.a REQUIRED)
  set(KESTROVA_STB_KITAPLIGI "${KESTROVA_ARSIV_stb}")
endif()
find_library(IMGUI_ARSIVI NAMES libimgui.a imgui REQUIRED)
# Linux'ta SDL2 ve OpenGL ilk çağrıldıklarında dlopen ile yüklenir
# (kestrova/giris/pencere_kitapliklari_linux.cpp): yalnız başlıkları.
if(WIN32)
  set(KESTROVA_PENCERE_KITAPLIKLARI SDL2::SDL2 OpenGL::GL)
else()
  set(KESTROVA_PENCERE_KITAPLIKLARI)
endif()
add_library(imgui::imgui STATIC IMPORTED)
set_target_properties(imgui::imgui PROPERTIES IMPORTED_LOCATION ${IMGUI_ARSIVI}
  INTERFACE_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIRS};${SDL2_INCLUDE_DIR}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIRS};${SDL2_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${KESTROVA_STB_KITAPLIGI};${KESTROVA_PENCERE_KITAPLIKLARI};Freetype::Freetype;${CMAKE_DL_LIBS}")

if(NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "libxrandr-dev bulunamadı")
endif()

# Linux'ta libargon2, libqrencode ve XTest (libXtst) ilk kullanıldıklarında dlopen ile yüklenir
# (cekirdek/tel/gec_kitaplik.hpp): yalnız başlıkları. Onları doğrudan çağıran sınamalar ve ölçümler
# kendileri bağlar (tests/ ve bench/CMakeLists.txt).
if(WIN32)
  set(KESTROVA_GEC_KITAPLIKLAR PkgConfig::ARGON2 PkgConfig::QRENCODE X11::Xtst)
else()
  set(KESTROVA_GEC_KITAPLIKLAR)
endif()

add_library(kestrova_bagimliliklar INTERFACE)
target_include_directories(kestrova_bagimliliklar SYSTEM INTERFACE ${ARGON2_INCLUDE_DIRS} ${QRENCODE_INCLUDE_DIRS})
target_include_directories(kestrova_bagimliliklar SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# libcurl ilk HTTPS isteğinde dlopen ile yüklenir (kestrova/hesap/curl_kitapligi): yalnız başlıkları.
target_include_directories(kestrova_bagimliliklar SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})
if(NOT WIN32)
  target_include_directories(kestrova_bagimliliklar SYSTEM INTERFACE ${SYSTEMD_INCLUDE_DIRS})
endif()
target_include_directories(kestrova_bagimliliklar SYSTEM INTERFACE ${SDL2_INCLUDE_DIR})
target_link_libraries(kestrova_bagimliliklar INTERFACE
  kestrova_duragan_kitapliklar PkgConfig::GNUTLS ${KESTROVA_GEC_KITAPLIKLAR}
  PNG::PNG Freetype::Freetype ${KESTROVA_PENCERE_KITAPLIKLARI}
  X11::X11 X11::Xext X11::Xdamage X11::Xfixes X11::Xrandr ${KESTROVA_XKB_KITAPLIGI}
  Threads::Threads ${CMAKE_DL_LIBS})
