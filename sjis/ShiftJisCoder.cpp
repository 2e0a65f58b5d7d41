#include "sjis/ShiftJisCoder.h"

ShiftJisCoder::ShiftJisCoder(QWidget *parent) : QDialog(parent) {}
ShiftJisCoder::~ShiftJisCoder() = default;
