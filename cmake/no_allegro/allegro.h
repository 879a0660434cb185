/* First on the core's include path: the core libraries are built without
   the graphics library, which belongs to the programs' edge (edge/). */
#error "allegro.h included in a core library: only edge/ and the programs may use it"
