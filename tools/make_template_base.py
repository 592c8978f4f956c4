#!/usr/bin/env python3
"""Writes the template base assets/NulDBF: Windows-1251 text, CR LF line ends."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "NulDBF")

HEADER = ["№", "Наименование СИ", "Тип и марка", "Заводской №", "Инвентарный №",
          "№ в Гос.реестре", "Техническая х-ка", "Цена деления", "Класс", "Год вып.",
          "Инт.(мес)", "Поверен", "Годен до", "Примечание"]
MONTHS = ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август",
          "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"]
JOURNAL = ["Дата и время", "Событие"] + HEADER[1:]
POSITIONS = 100


def write(name, lines):
    data = "".join(line + "\r\n" for line in lines).encode("cp1251")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    empty14 = "\t" * 13
    write("Mask.dat", ["\t".join(HEADER), empty14])
    write("MaskObj.dat", ["\t".join(HEADER)] + [empty14] * POSITIONS)
    write("MaskC.dat", ["Технологический параметр"] + [""] * POSITIONS)
    graph = ["Локализация  СИ"] + HEADER[1:] + ["Статус"] + MONTHS
    assert len(graph) == 27
    write("MaskGraph.dat", ["\t".join(graph), "\t" * 26])
    write("MaskHistory.dat", ["\t".join(JOURNAL)])
    for name in ["Name.bin", "Model.bin", "Klass.bin", "TechAttr.bin", "Year.bin", "Delen.bin",
                 "NumberFaq.bin", "NumberInv.bin", "Object.bin", "Vneshka.bin"]:
        write(name, [])
    write("Guard.cat", ["", "", "Date or Quarter", "", "", "500", "30", "FTPsave_No"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
