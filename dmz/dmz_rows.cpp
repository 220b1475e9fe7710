// dmz_rows: the registry's table of the 28 rows, in registry order. Each
// row names the plug function of its format's driver (every row has one);
// the registry fills the row's identity fields and the plug function sets
// the driver's operations (filedmz.h, "Plugging a driver into its row").
#include "dmz_msg.h"
#include "filedmz.h"

const dmz_row dmz_rows[NUM_IMPORTS] = {
    // 1: automatic detection
    {DMZ_ID_AUTO, DMZ_MSG_NAME_AUTO, "", "*.*", 0x0c, IMPORT_KIND_AUTODETECT, DMZ_ROW_NAMES,
     dmz_plug_auto},

    // 2: delimited text, field names in the first line
    {DMZ_ID_TEXT_TD, DMZ_MSG_NAME_TEXT_TD, ".txt", "*.*", 0x2c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_DELIM,
     dmz_plug_text_td},

    // 3: delimited text without field names
    {DMZ_ID_TEXT_ND, DMZ_MSG_NAME_TEXT_ND, ".txt", "*.*", 0x2c, IMPORT_KIND_FILE, DMZ_ROW_DELIM,
     dmz_plug_text_nd},

    // 4: fixed-width text, field names in the first line
    {DMZ_ID_TEXT_TF, DMZ_MSG_NAME_TEXT_TF, ".txt", "*.*", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_WIDTHS,
     dmz_plug_text_tf},

    // 5: fixed-width text without field names
    {DMZ_ID_TEXT_NF, DMZ_MSG_NAME_TEXT_NF, ".txt", "*.*", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_WIDTHS,
     dmz_plug_text_nf},

    // 6: dBase
    {DMZ_ID_DBASE, DMZ_MSG_NAME_DBASE, ".dbf", "*.dbf", 0x2c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_dbase},

    // 7: legacy 3.10 data file
    {DMZ_ID_QZ310, DMZ_MSG_NAME_QZ310, ".fmt", "*.fmt", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_qz310},

    // 8: native data file
    {DMZ_ID_QZD, DMZ_MSG_NAME_QZD, ".qzd", "*.qzd", 0x08, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_qzd},

    // 9: Paradox
    {DMZ_ID_PARADOX, DMZ_MSG_NAME_PARADOX, ".db", "*.db", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_paradox},

    // 10: Sawtooth
    {DMZ_ID_SAWTOOTH, DMZ_MSG_NAME_SAWTOOTH, ".alp", "*.alp", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_WIDTHS|DMZ_ROW_AUTO,
     dmz_plug_sawtooth},

    // 11: SmartWare
    {DMZ_ID_SMARTWARE, DMZ_MSG_NAME_SMARTWARE, ".db", "*.db", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_smartware},

    // 12: import description
    {DMZ_ID_IFF, DMZ_MSG_NAME_IFF, ".iff", "*.iff", 0x02, IMPORT_KIND_DESCRIPTION, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_iff},

    // 13: ODBC
    {DMZ_ID_ODBC, DMZ_MSG_NAME_ODBC, "", "", 0x10, IMPORT_KIND_DATABASE, DMZ_ROW_NAMES,
     dmz_plug_odbc},

    // 14: clipboard, field names in the first line
    {DMZ_ID_CLIP_TD, DMZ_MSG_NAME_CLIP_TD, "", "", 0, IMPORT_KIND_CLIPBOARD, DMZ_ROW_NAMES|DMZ_ROW_DELIM,
     dmz_plug_clip_td},

    // 15: clipboard without field names
    {DMZ_ID_CLIP_ND, DMZ_MSG_NAME_CLIP_ND, "", "", 0, IMPORT_KIND_CLIPBOARD, DMZ_ROW_DELIM,
     dmz_plug_clip_nd},

    // 16: Oracle
    {DMZ_ID_ORACLE, DMZ_MSG_NAME_ORACLE, "", "", 0x10, IMPORT_KIND_DATABASE, DMZ_ROW_NAMES,
     dmz_plug_oracle},

    // 17: SAS data set
    {DMZ_ID_SAS, DMZ_MSG_NAME_SAS, ".ssd", "*.ssd", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_sas},

    // 18: SAS (conversion kit)
    {DMZ_ID_KIT_SAS, DMZ_MSG_NAME_KIT_SAS, ".sd2", "*.sd2", 0x2c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_sas},

    // 19: SAS transport (conversion kit)
    {DMZ_ID_KIT_SASTPT, DMZ_MSG_NAME_KIT_SASTPT, ".tpt", "*.tpt", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_sastpt},

    // 20: SPSS portable
    {DMZ_ID_SPSS_POR, DMZ_MSG_NAME_SPSS_POR, ".por", "*.por", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_spss_por},

    // 21: SPSS system file (conversion kit)
    {DMZ_ID_KIT_SPSS, DMZ_MSG_NAME_KIT_SPSS, ".sav", "*.sav", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES|DMZ_ROW_AUTO,
     dmz_plug_kit_spss},

    // 22: GAUSS (conversion kit)
    {DMZ_ID_KIT_GAUSS, DMZ_MSG_NAME_KIT_GAUSS, ".dat", "*.dat", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_gauss},

    // 23: Excel (conversion kit)
    {DMZ_ID_KIT_EXCEL, DMZ_MSG_NAME_KIT_EXCEL, ".xls", "*.xls", 0x2c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_excel},

    // 24: Lotus (conversion kit)
    {DMZ_ID_KIT_LOTUS, DMZ_MSG_NAME_KIT_LOTUS, ".wk3", "*.w??", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_lotus},

    // 25: Quattro (conversion kit)
    {DMZ_ID_KIT_QUATTRO, DMZ_MSG_NAME_KIT_QUATTRO, ".wq1", "*.wq1", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_quattro},

    // 26: S-PLUS (conversion kit)
    {DMZ_ID_KIT_SPLUS, DMZ_MSG_NAME_KIT_SPLUS, "", "*.*", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_splus},

    // 27: Stata (conversion kit)
    {DMZ_ID_KIT_STATA, DMZ_MSG_NAME_KIT_STATA, ".dta", "*.dta", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_stata},

    // 28: SYSTAT (conversion kit)
    {DMZ_ID_KIT_SYSTAT, DMZ_MSG_NAME_KIT_SYSTAT, ".sys", "*.sys", 0x0c, IMPORT_KIND_FILE, DMZ_ROW_NAMES,
     dmz_plug_kit_systat},
};
