#!/usr/bin/env python3
"""Writes ImpAnamnesi.xml: the stock questionnaire row (IMP_MODULE 'Anamnesi') on
the 45 base columns, in the table-export form, so a practice can start at once.
Run again after changing the pages below: python3 make_impanamnesi.py > ImpAnamnesi.xml"""
import base64, json

checks = ["CARDIOPATIE", "IPERTENSIONE", "DIABETE", "ALLERGIE", "FUMATORE", "RICOVERI_RECENTI",
          "SANGUINAMENTO_ECCESSIVO", "ASSUME_ANSIOLITICI", "DISTURBI_NERVOSI", "TRASFUSIONI", "REAZIONI_A_FARMACI",
          "NEOPLASIA", "TER_RADIANTE", "CHEMIOTERAPIA", "GLAUCOMA", "FEBBRE_REUMATICA", "EPATITE", "TIROIDE",
          "MALATTIE_RENI", "MALATTIE_SANGUE", "TUBERCOLOSI", "HIV", "GRAVIDANZA", "BUONA_SALUTE", "PACE_MAKER",
          "ALCOOL", "PESO_VARIATO", "FEGATO", "ANTICOAGULANTI", "CURA_IGIENE"]
captions = {"TER_RADIANTE": "Terapia radiante", "ANTICOAGULANTI": "Terapia anticoagulante",
            "CURA_IGIENE": "Cura dell'igiene orale", "PACE_MAKER": "Pace-maker", "HIV": "HIV",
            "ALCOOL": "Consumo di alcool", "FEGATO": "Malattie del fegato", "TIROIDE": "Malattie della tiroide"}
edits = [("TIPO_ALLERGIE", "Tipo di allergie"), ("FARMACI_ASSUNTI", "Farmaci assunti"),
         ("TIPO_REAZIONE_A_FARMACI", "Reazione a farmaci"), ("TIPO_RICOVERO", "Tipo di ricovero"),
         ("ULTIMO_CONTROLLO", "Ultimo controllo"), ("TIPO_EPATITE", "Tipo di epatite"),
         ("TIPO_DIABETE", "Tipo di diabete"), ("TEST_HIV", "Test HIV"), ("ALTRE_MALATTIE", "Altre malattie")]


def caption(c):
    return captions.get(c, c.replace("_", " ").capitalize())


page1 = []
for i, c in enumerate(checks):
    col, row = divmod(i, 10)
    page1.append({"class": "TcxDBCheckBox", "name": "cb" + c, "geometry": [16 + col * 270, 16 + row * 30, 250, 22],
                  "caption": caption(c), "field": c})
page2 = [{"class": "TLabel", "name": "lbData", "geometry": [16, 16, 160, 20], "caption": "Data del questionario"},
         {"class": "TcxDBDateEdit", "name": "deDATA", "geometry": [180, 14, 130, 24], "field": "DATA"}]
for i, (c, t) in enumerate(edits):
    col, row = divmod(i, 5)
    page2.append({"class": "TLabeledDBEdit", "name": "ed" + c, "geometry": [16 + col * 400, 76 + row * 52, 360, 24],
                  "field": c, "label": {"caption": t, "position": 0, "spacing": 3}})
page2 += [{"class": "TcxDBCheckBox", "name": "cbBLOCCA_INTRO", "geometry": [16, 340, 360, 22],
           "caption": "Da controllare all'apertura del paziente", "field": "BLOCCA_INTRO"},
          {"class": "TLabel", "name": "lbNote", "geometry": [16, 372, 100, 20], "caption": "Note"},
          {"class": "TDBMemo", "name": "mmNOTE", "geometry": [16, 394, 760, 110], "field": "NOTE"}]
layout = {"format": "LumetraAnamnesiLayout", "version": 1,
          "pages": [{"caption": "Patologie", "tag": -1000, "controls": page1},
                    {"caption": "Dettagli e note", "tag": -1000, "controls": page2}]}
struct1 = base64.b64encode(json.dumps(layout, indent=1, ensure_ascii=False).encode("utf-8")).decode("ascii")
fields = [("ID", 0, "String", "1"), ("PROGRESSIVO", 0, "String", "0"), ("STRUCT_1", 8, "Binary", struct1),
          ("TIPO1", 30, "String", "Anamnesi")]  # no structure of its own: STRUCT_2 stays NULL
print('<?xml version="1.0" encoding="UTF-8"?>')
print("<IBImpAnamnesiAll>")
print(" <Record>")
for name, size, kind, value in fields:
    print(f'  <{name} FieldName="{name}" FieldSize="{size}" DataType="{kind}">{value}</{name}>')
print(" </Record>")
print("</IBImpAnamnesiAll>")
