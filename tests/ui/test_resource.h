// Ids of the ui tests' own dialog templates and strings.
#pragma once

#define IDD_TEST_BUTTONS 200
#define IDD_TEST_EXCHANGE 201
#define IDD_TEST_MAIN 202

#define IDS_TEST_ITEM 300
#define IDS_TEST_MISSING 301

#define IDC_FIRST_BUTTON 1001
#define IDC_SECOND_BUTTON 1002

#define IDC_CHECK 1010
#define IDC_GROUP_A 1011
#define IDC_GROUP_A2 1012
#define IDC_GROUP_A3 1013
#define IDC_GROUP_B 1014
#define IDC_GROUP_B2 1015
#define IDC_TEXT 1016
