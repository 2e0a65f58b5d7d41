#pragma once

class QTextCodec;

// The toolkit's Shift-JIS and CP1251 codecs open a converter for every text they convert without
// a state of their own, and opening one takes a lock shared by the whole process: with one
// worker per core the workers spend their time waiting for each other. The codec returned here
// converts exactly as the given one does, through one converter kept open per thread.
// Created once per codec and never deleted (the toolkit owns every codec).
QTextCodec *threadFriendlyCodec(QTextCodec *codec);
