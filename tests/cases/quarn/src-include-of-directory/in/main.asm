	include "sub"
	incbin "sub"
	incbin <sub>
