// Sürüm ve yapı numarası: tanımları güncelleyicinin yanındadır (hesap/yapi.hpp).
#pragma once

#include "kestrova/hesap/yapi.hpp"
