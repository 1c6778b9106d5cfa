// Ids of the resources in GLKelvane.rc, shared by the resource script and the program.
#ifndef KELVANE_RES_RESOURCE_H
#define KELVANE_RES_RESOURCE_H

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_MAIN 102
#define IDD_RESULT 129
#define IDD_OPTIONS 130

// The application icon and the text of the About item in the system menu.
#define IDR_MAINFRAME 128
#define IDS_ABOUTBOX 101

// Command id of the About item appended to the main window's system menu.
#define IDM_ABOUTBOX 0x0010

// Results dialog: the edit box with the score text.
#define IDC_RESULT_TEXT 1001

// Options dialog: the two check boxes and their radio groups, in group order.
#define IDC_PHYSICS_ON 1003
#define IDC_GRAPHICS_ON 1004
#define IDC_PHYSICS_REFERENCE 1005
#define IDC_PHYSICS_3DNOW 1006
#define IDC_PHYSICS_SSE 1007
#define IDC_GRAPHICS_OPENGL 1008
#define IDC_GRAPHICS_DIRECT3D 1009

#endif
