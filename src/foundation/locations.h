#pragma once
// Every location number of the program: the place a failure was raised, which the general
// report shows and by which the recovery handler tells places apart. They stand in one list
// so that no number stands for two places; a test checks that they are distinct.
//
// The command line's and the batch tools' numbers, and those the recovery handler tests
// (1320, 1470, 2000, 2020, 2070), are fixed; the others only need to differ from every one.

namespace vorn {

// clang-format off
#define VORN_LOCATIONS(X)                                                                       \
    /* the command line */                                                                     \
    X(switch_s, 380) X(switch_w, 390) X(switch_b, 400) X(switch_p, 410) X(switch_f, 420)       \
    X(switch_h, 440) X(switch_dim, 490)                                                        \
    X(second_name, 500)               /* the cut of the second name for glue */                \
    /* the batch tools */                                                                      \
    X(batch_open_input, 550)          /* the first input of every tool */                      \
    X(split_open_outputs, 560)                                                                 \
    X(glue_open_files, 570)           /* the second input and the glued file */                \
    X(size_open_output, 600)                                                                   \
    X(batch_read, 630)                /* a record of the first input */                        \
    X(split_write, 640)               /* writing, and closing what was written */              \
    X(glue_read_write, 650)           /* the second input, writing, closing */                 \
    X(size_write, 710)                /* writing, and closing what was written */              \
    X(batch_close, 720)               /* closing after the size test */                        \
    /* the editor's loop */                                                                    \
    X(recover_close, 1010)            /* closing files before the empty output is deleted */   \
    X(recover_delete, 1020)           /* deleting the empty output of a Change */              \
    X(loop_extension, 1030)           /* reading the extension of the output just written */   \
    X(end_close, 1040)                /* closing every file at the end of the program */       \
    /* the file-name dialog */                                                                 \
    X(dialog_close_left_open, 1300)   /* files left open by an abandoned pass */               \
    X(dialog_open_input, 1320)                                                                 \
    X(dialog_close_not_plain, 1330)   /* closing an input that is no plain file */             \
    X(dialog_short_close, 1340)       /* closing the short input before deleting it */         \
    X(dialog_short_delete, 1350)      /* deleting the short input */                           \
    X(dialog_output_extension, 1440)  /* reading the number of the output's extension */       \
    X(dialog_ending_close, 1450)      /* closing files when the extensions run out */          \
    X(dialog_probe_output, 1470)      /* whether the output is there already */                \
    X(dialog_existing_close, 1480)    /* closing files when the output is already there */     \
    /* the viewer */                                                                           \
    X(viewer_close_dialog_files, 1500) X(viewer_open_output, 1505) X(viewer_open_input, 1510)  \
    X(viewer_read_first, 1515) X(viewer_close_input, 1520)                                     \
    X(viewer_seek_open, 1540) X(viewer_seek_read, 1545) X(viewer_seek_close, 1550)             \
    /* the menu and its questions */                                                           \
    X(menu_quit_close, 1700) X(menu_quit_delete, 1705)                                         \
    X(menu_reject_close, 1710) X(menu_reject_delete, 1715)                                     \
    X(menu_no_start_close, 1720) X(menu_no_start_delete, 1725)                                 \
    X(menu_no_move_close, 1730) X(menu_bad_target_close, 1735)                                 \
    X(menu_spaces_round, 1740) X(menu_delete_count, 1745)                                      \
    /* the LOOKUP file */                                                                      \
    X(lookup_open, 2000) X(lookup_read_left, 2020) X(lookup_read_right, 2070)                  \
    X(lookup_close, 2200)                                                                      \
    X(lookup_stop_close, 2210)        /* closing files when the load is refused */             \
    X(lookup_stop_delete, 2215)       /* deleting the output then */                           \
    /* a pass of Delete, Insert, Move, the pads and Change */                                  \
    X(pass_close_before, 2100) X(pass_open_input, 2110) X(pass_open_output, 2120)              \
    X(pass_read, 2130) X(pass_rebuild, 2140) X(pass_write, 2150) X(pass_close_after, 2160)     \
    /* the Filter */                                                                           \
    X(filter_close_output, 2300) X(filter_delete_output, 2310)                                 \
    X(filter_open_input, 2320) X(filter_open_met, 2330) X(filter_open_fal, 2340)               \
    X(filter_read, 2350) X(filter_write_met, 2360) X(filter_write_fal, 2370)                   \
    X(filter_close_all, 2380) X(filter_delete_met, 2390) X(filter_delete_fal, 2400)            \
    /* a pass of the interface for scripts */                                                  \
    X(cli_open_input, 3000) X(cli_open_output, 3010) X(cli_read, 3020) X(cli_write, 3030)      \
    X(cli_plan, 3040) X(cli_write_met, 3050) X(cli_write_fal, 3060) X(cli_close, 3070)         \
    X(cli_lookup_close, 3080)                                                                  \
    X(cli_remove_empty, 3090)         /* a Filter's file that got no record */                 \
    /* the console */                                                                          \
    X(console_locate, 9100)           /* a row or column off the screen */                     \
    X(console_color, 9110)            /* a colour the console cannot show */                   \
    /* anywhere */                                                                             \
    X(out_of_memory, 9200)            /* no memory left for a text or a buffer */
// clang-format on

namespace where {
inline constexpr int unknown = 0;  // a pure operation; the caller gives the place
#define VORN_LOCATION_NUMBER(name, number) inline constexpr int name = number;
VORN_LOCATIONS(VORN_LOCATION_NUMBER)
#undef VORN_LOCATION_NUMBER
}  // namespace where

// The whole list, for the test that no number stands for two places.
struct Location {
    const char* name;
    int number;
};
inline constexpr Location all_locations[] = {
#define VORN_LOCATION_ENTRY(name, number) {#name, number},
    VORN_LOCATIONS(VORN_LOCATION_ENTRY)
#undef VORN_LOCATION_ENTRY
};

}  // namespace vorn
