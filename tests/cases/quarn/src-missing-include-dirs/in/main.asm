	include <a.inc>
	include <b.inc>
