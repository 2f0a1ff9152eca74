// X başlıklarını içeren bir sınama kaynağının başında, X başlıklarından önce içerilir: birleşik
// derlemede önceki bir kaynak X'in makrolarını kaldırmış olabilir (x_makrolari.hpp), X başlıkları
// ise birimde bir kez içerildiğinden onları yeniden kurmaz; sonra içerilen bir X eklentisi başlığı
// (XTest, XInput) onları ister. X daha önce içerilmediyse hiçbir şey yapmaz.
#if defined(_X11_XLIB_H_)
#ifndef Bool
#define Bool int
#endif
#ifndef Status
#define Status int
#endif
#ifndef True
#define True 1
#endif
#ifndef False
#define False 0
#endif
#endif
#if defined(X_H) && !defined(None)
#define None 0L
#endif
