#include "parser/DatParser.h"

DatParser::DatParser(QWidget *parent) : QDialog(parent) {}
DatParser::~DatParser() = default;
