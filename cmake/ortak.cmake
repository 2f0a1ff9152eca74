# Ortak derleme bayrakları ve kaynak toplama yardımcıları.

add_library(kestrova_bayraklar INTERFACE)
target_compile_options(kestrova_bayraklar INTERFACE -Wall -Wextra)
if(KESTROVA_UYARI_HATA)
  target_compile_options(kestrova_bayraklar INTERFACE -Werror)
endif()
target_compile_definitions(kestrova_bayraklar INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang 14, libstdc++ ile eşyordam desteğini Asio'ya kendisi bildirmiyor.
  target_compile_definitions(kestrova_bayraklar INTERFACE ASIO_HAS_CO_AWAIT ASIO_HAS_STD_COROUTINE)
endif()

# Bağlayıcı: lld varsa o (büyük, temizleyicili test programlarını sistemin ld'sinin yarı süresinde
# bağlar), yoksa sistemin ld'si.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KESTROVA_LLD_VAR)
if(KESTROVA_LLD_VAR)
  add_link_options(-fuse-ld=lld)
endif()

set(KESTROVA_TEMIZLEYICI_BAYRAKLARI -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(KESTROVA_TEMIZLEYICI)
  add_compile_options(${KESTROVA_TEMIZLEYICI_BAYRAKLARI})
  add_link_options(-fsanitize=address,undefined)
endif()
if(KESTROVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KESTROVA_FUZZ OR KESTROVA_TEMIZLEYICI))
  # clang 14, UBSan'ın `function` denetimiyle eşyordam içeren birimleri derleyemiyor
  # ("Cannot represent a difference across sections"); bu tek denetim kapatılır.
  add_compile_options(-fno-sanitize=function)
endif()

# kestrova_kaynaklari(SONUC DIZIN...): dizinlerdeki .cpp dosyalarını toplar; başka platformun
# dosyalarını (foo_windows.cpp gibi) ayıklar.
function(kestrova_kaynaklari sonuc)
  set(liste)
  foreach(dizin IN LISTS ARGN)
    file(GLOB bulunan CONFIGURE_DEPENDS "${dizin}/*.cpp")
    list(APPEND liste ${bulunan})
  endforeach()
  foreach(diger IN LISTS KESTROVA_DIGER_PLATFORMLAR)
    list(FILTER liste EXCLUDE REGEX "_${diger}\\.cpp$")
  endforeach()
  list(SORT liste)
  set(${sonuc} ${liste} PARENT_SCOPE)
endfunction()

# Birleşik derleme: bir hedefin kaynakları sekizer sekizer tek bir derleme biriminde derlenir. Ortak
# başlıklar (Asio, fmt, GoogleTest) ve ortak şablon örnekleri birim başına bir kez derlendiğinden
# soğuk bir derleme yarıya yakın kısalır; tek dosya değişince sekizi birden derlendiği için
# geliştirirken kapalıdır. Adsız ad alanlarındaki adlar bu yüzden klasörde tek olmalıdır.
if(KESTROVA_BIRLESIK)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC birleşik birimin içerdiği .cpp dosyalarını başlık sayar: adsız ad alanındaki bir türü
    # tutan eşyordam çerçevesi için verdiği uyarı burada yanlış alarmdır.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()
