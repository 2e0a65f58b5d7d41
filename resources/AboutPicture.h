#pragma once

// The picture of the about box: a baseline JPEG of 500 x 375 pixels and 33,387 bytes as one
// standard Base64 text of 44,516 characters, zero-terminated. tools/make-artwork draws the
// picture and writes AboutPicture.cpp.
extern const char aboutPictureBase64[];
